#include "text_load.h"

namespace hk {

void AddressedWriter::Put(uint64_t address, std::span<const uint8_t> bytes) {
    uint64_t skip = address < start_ ? start_ - address : 0;
    if (skip >= bytes.size()) return;
    uint64_t position = address + skip - start_ + offset_;
    if (position >= size_) return;
    uint64_t keep = std::min<uint64_t>(bytes.size() - skip, size_ - position);
    writer_.Write(position, bytes.subspan(skip, keep));
}

}  // namespace hk
