// Writes at explicit positions of a buffer file, joining writes that follow each other into
// one larger write, as a stdio stream opened for update would.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "win32/platform.h"

namespace hk {

class PositionedWriter {
  public:
    explicit PositionedWriter(sys::File& file, size_t capacity = 1 << 20)
        : file_(file), buffer_(capacity) {}
    ~PositionedWriter() { Flush(); }

    void Write(uint64_t position, std::span<const uint8_t> bytes);
    // False when any write failed.
    bool Flush();

  private:
    sys::File& file_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace hk
