// Argument shapes shared by the exports: 64-bit values from two 32-bit halves.
#pragma once

#include <cstdint>

namespace hk {

inline int64_t Join64(uint32_t low, uint32_t high) {
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

}  // namespace hk
