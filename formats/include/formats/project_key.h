// The project key in PrjInfo.PrjKey: the key's digits, each character stored with its two
// nibbles exchanged ('1', 0x31, is stored as 0x13), so that the key does not stand in the file
// as plain text. No stored character is 0, so an empty PrjKey (first byte 0) is a project
// without a key. The exchange hides the digits from a casual look only; it protects nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t kPrjKeyDigits = 6;

// The exchange, its own inverse.
constexpr char PrjKeyExchange(char c) {
    const auto b = static_cast<uint8_t>(c);
    return static_cast<char>(static_cast<uint8_t>(b << 4 | b >> 4));
}

// Stores text (at most size - 1 characters) as the key field; the rest of the field is 0.
inline void StorePrjKey(char* field, size_t size, std::string_view text) {
    for (size_t i = 0; i < size; ++i)
        field[i] = i + 1 < size && i < text.size() ? PrjKeyExchange(text[i]) : 0;
}

// The expected key: the decimal number that the first six characters give after the exchange is
// undone, up to the first character that is not a digit.
inline int32_t PrjKeyValue(const char* field, size_t size) {
    int32_t value = 0;
    for (size_t i = 0; i < kPrjKeyDigits && i < size && field[i] != 0; ++i) {
        const char c = PrjKeyExchange(field[i]);
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}
