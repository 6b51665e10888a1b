#include "byte_compare.h"

#include <algorithm>
#include <cstdio>

std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    const size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i) {
        if (got[i] != want[i]) {
            char line[64];
            std::snprintf(line, sizeof line, "offset 0x%zx: 0x%02x, expected 0x%02x", i, got[i],
                          want[i]);
            return line;
        }
    }
    return got.size() == want.size()
               ? "same"
               : "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}
