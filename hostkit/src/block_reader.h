// Sequential reading of a file in large blocks, handed out in small pieces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "win32/platform.h"

namespace hk {

class BlockReader {
  public:
    explicit BlockReader(const sys::File& file, size_t block = 1 << 20)
        : file_(file), block_(block) {}

    // Bytes read; fewer than asked only at the end of the file.
    size_t Read(uint8_t* data, size_t length) {
        size_t done = 0;
        while (done < length) {
            if (begin_ == end_) {
                end_ = file_.ReadAt(position_, block_.data(), block_.size());
                position_ += end_;
                begin_ = 0;
                if (end_ == 0) break;
            }
            size_t n = std::min(length - done, end_ - begin_);
            std::memcpy(data + done, block_.data() + begin_, n);
            begin_ += n;
            done += n;
        }
        return done;
    }

  private:
    const sys::File& file_;
    std::vector<uint8_t> block_;
    size_t begin_ = 0;
    size_t end_ = 0;
    uint64_t position_ = 0;
};

}  // namespace hk
