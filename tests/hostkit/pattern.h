// The test data pattern: xorshift bytes from a seed. Shared by the Linux tests and the Windows
// test program of the wine run, so it needs nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hktest {

inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> b(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<uint8_t>(x);
    }
    return b;
}

}  // namespace hktest
