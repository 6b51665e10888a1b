#include "loaders.h"

namespace hk {

std::optional<LoadFiles> OpenForLoad(const sys::Path& source, const sys::Path& destination) {
    auto src = sys::File::Open(source, sys::Access::Read);
    auto dst = sys::File::Open(destination, sys::Access::Update);
    if (!src || !dst) return std::nullopt;
    auto src_size = src->Size();
    auto dst_size = dst->Size();
    if (!src_size || !dst_size) return std::nullopt;
    return LoadFiles{std::move(*src), std::move(*dst), *src_size, *dst_size};
}

}  // namespace hk
