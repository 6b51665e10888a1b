#include "sum_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "the sums load little-endian words");

namespace hk {

#if defined(__SSE2__)
namespace {

// Sums of all bytes and of the odd (high) bytes of the 16-byte blocks at data, with the
// SAD instruction: each 8-byte half adds up to its 64-bit lane.
size_t SumBlocks(const uint8_t* data, size_t length, uint64_t& all, uint64_t* high) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum_all = zero;
    __m128i sum_high = zero;
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        sum_all = _mm_add_epi64(sum_all, _mm_sad_epu8(v, zero));
        if (high) sum_high = _mm_add_epi64(sum_high, _mm_sad_epu8(_mm_srli_epi16(v, 8), zero));
    }
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum_all);
    all += lanes[0] + lanes[1];
    if (high) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum_high);
        *high += lanes[0] + lanes[1];
    }
    return i;
}

}  // namespace
#endif

uint64_t SumBytes(const uint8_t* data, size_t length) {
    uint64_t total = 0;
    size_t i = 0;
#if defined(__SSE2__)
    i = SumBlocks(data, length, total, nullptr);
#endif
    for (; i < length; ++i) total += data[i];
    return total;
}

WordSums SumWords16(const uint8_t* data, size_t words) {
    // A little-endian word is its low byte plus 256 times its high byte.
    const size_t length = 2 * words;
    uint64_t all = 0;
    uint64_t high = 0;
    size_t i = 0;
#if defined(__SSE2__)
    i = SumBlocks(data, length, all, &high);
#endif
    for (; i < length; i += 2) {
        all += data[i] + data[i + 1];
        high += data[i + 1];
    }
    WordSums sums;
    sums.little = (all - high) + 256 * high;
    sums.high = high;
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
