/*
 * Builds block data and its expected reply in memory; the pattern repeats every 256 bytes, as 7 is
 * odd.
 */
#include "probe_data.h"

#include <cstdio>
#include <numeric>

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

std::string SumText(const std::vector<uint8_t>& block) {
    char text[40];
    // The unsigned sum wraps at 32 bits; bytes 1 and 8 give "GOT 2 SUM 00000009".
    snprintf(text, sizeof text, "GOT %zu SUM %08X", block.size(),
             std::accumulate(block.begin(), block.end(), 0u));
    return text;
}
