#include "positioned_writer.h"

#include <cstring>

namespace hk {

void PositionedWriter::Write(uint64_t position, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    if (used_ != 0 && position != start_ + used_) Flush();
    if (used_ + bytes.size() > buffer_.size()) {
        Flush();
        if (bytes.size() > buffer_.size()) {
            if (!file_.WriteAt(position, bytes.data(), bytes.size())) ok_ = false;
            return;
        }
    }
    if (used_ == 0) start_ = position;
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

bool PositionedWriter::Flush() {
    if (used_ != 0) {
        if (!file_.WriteAt(start_, buffer_.data(), used_)) ok_ = false;
        used_ = 0;
    }
    return ok_;
}

}  // namespace hk
