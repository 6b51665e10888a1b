// Hexadecimal digit parsing for the text formats.
#pragma once

#include <array>
#include <cstdint>

namespace hk {

inline constexpr std::array<int8_t, 256> kHexValue = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<int8_t>(10 + i);
        table['a' + i] = static_cast<int8_t>(10 + i);
    }
    return table;
}();

// Two hex characters as one byte; false when either is not a hex digit.
inline bool HexByte(const char* text, uint8_t& value) {
    int high = kHexValue[static_cast<uint8_t>(text[0])];
    int low = kHexValue[static_cast<uint8_t>(text[1])];
    if (high < 0 || low < 0) return false;
    value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

inline constexpr char kHexUpper[] = "0123456789ABCDEF";

inline char* PutHexByte(char* out, uint8_t value) {
    out[0] = kHexUpper[value >> 4];
    out[1] = kHexUpper[value & 0xF];
    return out + 2;
}

}  // namespace hk
