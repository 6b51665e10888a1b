#include "text_load.h"

namespace hk {

std::optional<TextLoadFiles> OpenTextLoad(const sys::Path& source, const sys::Path& destination) {
    auto src = sys::File::Open(source, sys::Access::Read);
    auto dst = sys::File::Open(destination, sys::Access::Update);
    if (!src || !dst) return std::nullopt;
    auto src_size = src->Size();
    auto dst_size = dst->Size();
    if (!src_size || !dst_size) return std::nullopt;
    return TextLoadFiles{std::move(*src), std::move(*dst), *src_size, *dst_size};
}

void AddressedWriter::Put(uint64_t address, std::span<const uint8_t> bytes) {
    uint64_t skip = address < start_ ? start_ - address : 0;
    if (skip >= bytes.size()) return;
    uint64_t position = address + skip - start_ + offset_;
    if (position >= size_) return;
    uint64_t keep = std::min<uint64_t>(bytes.size() - skip, size_ - position);
    writer_.Write(position, bytes.subspan(skip, keep));
}

}  // namespace hk
