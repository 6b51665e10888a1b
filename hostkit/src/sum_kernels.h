// The inner sums of the checksums, written so that the compiler can vectorize them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hk {

uint64_t SumBytes(const uint8_t* data, size_t length);

struct WordSums {
    uint64_t little = 0;  // sum of the 16-bit words read low byte first
    uint64_t high = 0;    // sum of the second byte of every word
    uint64_t Big() const { return (little - 256 * high) * 256 + high; }
};
WordSums SumWords16(const uint8_t* data, size_t words);

// Sum over fuse bytes: bit 0 of byte k weighs 1 << (k mod 8), k counted from data.
uint64_t SumFuses(const uint8_t* data, size_t length);

// 32-bit wrapping sum of little-endian 32-bit words.
uint32_t SumWords32(const uint8_t* data, size_t words);

}  // namespace hk
