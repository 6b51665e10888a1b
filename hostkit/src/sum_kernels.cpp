#include "sum_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the sums load little-endian words");

namespace hk {

uint64_t SumBytes(const uint8_t* data, size_t length) {
    uint64_t total = 0;
    // 2^24 bytes of at most 255 each still fit 32 bits.
    for (size_t done = 0; done < length;) {
        size_t n = std::min<size_t>(length - done, size_t{1} << 24);
        uint32_t part = 0;
        for (size_t i = 0; i < n; ++i) part += data[done + i];
        total += part;
        done += n;
    }
    return total;
}

WordSums SumWords16(const uint8_t* data, size_t words) {
    WordSums sums;
    for (size_t done = 0; done < words;) {
        size_t n = std::min<size_t>(words - done, size_t{1} << 16);
        uint32_t little = 0;
        uint32_t high = 0;
        const uint8_t* p = data + 2 * done;
        for (size_t i = 0; i < n; ++i) {
            uint16_t w;
            std::memcpy(&w, p + 2 * i, 2);
            little += w;
            high += w >> 8;
        }
        sums.little += little;
        sums.high += high;
        done += n;
    }
    return sums;
}

uint64_t SumFuses(const uint8_t* data, size_t length) {
    constexpr uint64_t kBit0 = 0x0101010101010101ull;
    uint64_t total = 0;
    size_t groups = length / 8;
    for (size_t done = 0; done < groups;) {
        // Each byte lane counts up to 255 groups before it would carry.
        size_t n = std::min<size_t>(groups - done, 255);
        uint64_t lanes = 0;
        for (size_t i = 0; i < n; ++i) {
            uint64_t v;
            std::memcpy(&v, data + 8 * (done + i), 8);
            lanes += v & kBit0;
        }
        for (unsigned j = 0; j < 8; ++j) total += ((lanes >> (8 * j)) & 0xFF) << j;
        done += n;
    }
    for (size_t k = groups * 8; k < length; ++k) total += uint64_t{data[k] & 1u} << (k % 8);
    return total;
}

uint32_t SumWords32(const uint8_t* data, size_t words) {
    uint32_t total = 0;
    for (size_t i = 0; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, data + 4 * i, 4);
        total += w;
    }
    return total;
}

}  // namespace hk
