// Visits a byte range of a file through read-only mapped windows of at most 64 MiB.
#pragma once

#include <algorithm>
#include <cstdint>

#include "win32/platform.h"

namespace hk {

inline constexpr uint64_t kMappedWindow = 0x4000000;

// Calls visit(data, length) over bytes from .. from + length - 1 of the file, clipped to the
// file's size; every piece but the last is a multiple of align bytes. False when a window
// cannot be mapped.
template <typename Visit>
bool ForEachMapped(const sys::File& file, uint64_t from, uint64_t length, uint64_t align,
                   Visit&& visit) {
    auto size = file.Size();
    if (!size) return false;
    if (from >= *size || length == 0) return true;
    length = std::min(length, *size - from);
    auto mapping = sys::Mapping::Create(file, *size, false);
    if (!mapping) return false;
    for (uint64_t done = 0; done < length;) {
        uint64_t position = from + done;
        uint64_t base = position / kMappedWindow * kMappedWindow;
        uint64_t piece = std::min(length - done, base + kMappedWindow - position);
        if (piece < length - done) piece = std::max<uint64_t>(piece / align * align, align);
        piece = std::min(piece, length - done);
        auto view = sys::View::Map(*mapping, base, position + piece - base);
        if (!view) return false;
        visit(view->data() + (position - base), static_cast<size_t>(piece));
        done += piece;
    }
    return true;
}

}  // namespace hk
