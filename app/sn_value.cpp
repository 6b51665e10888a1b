#include "sn_value.h"

#include <cstdio>
#include <cstring>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void StepNumber(std::span<uint8_t> bytes, bool little, int32_t step) {
    const size_t m = bytes.size() < 4 ? bytes.size() : 4;
    const std::span<uint8_t> number = bytes.last(m);
    uint32_t value = 0;
    for (size_t i = 0; i < m; ++i) value |= uint32_t(number[little ? i : m - 1 - i]) << (8 * i);
    value += uint32_t(step);
    for (size_t i = 0; i < m; ++i) number[little ? i : m - 1 - i] = uint8_t(value >> (8 * i));
}

// The number's text is read up to its first character that is not a digit of the base.
SnStepped StepText(std::span<uint8_t> bytes, int base, int32_t step) {
    uint32_t value = 0;
    for (const uint8_t c : bytes) {
        const int digit = HexDigit(char(c));
        if (digit < 0 || digit >= base) break;
        value = value * uint32_t(base) + uint32_t(digit);
    }
    value += uint32_t(step);
    char text[16];
    const int length = base == 16 ? std::snprintf(text, sizeof text, "%X", value)
                                  : std::snprintf(text, sizeof text, "%d", int32_t(value));
    if (size_t(length) > bytes.size()) return SnStepped::kNoRoom;
    // A text of exactly n characters fills the bytes; the zero byte only ends a shorter one.
    std::memcpy(bytes.data(), text, size_t(length));
    if (size_t(length) < bytes.size()) bytes[size_t(length)] = 0;
    return SnStepped::kDone;
}

}  // namespace

bool ParseSnValue(std::string_view text, SnValue& value) {
    value = SnValue{};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') break;  // a record may end with its line end
        if (text[i] == ' ') continue;
        const int high = HexDigit(text[i]);
        const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0 || value.count == kSnValueMax) return false;
        value.at[size_t(value.count)] = uint8_t(i);
        value.bytes[size_t(value.count++)] = uint8_t(high << 4 | low);
        i += 2;
    }
    return value.count > 0;
}

SnStepped StepSnValue(std::span<uint8_t> bytes, int format, bool little, int32_t step) {
    if (format < 0 || format > 3) return SnStepped::kUnknownFormat;
    // Step 0 writes the record's number as it stands (a text keeps its leading zeros).
    if (step == 0) return SnStepped::kDone;
    switch (format) {
        case 0:
            StepNumber(bytes, little, step);
            return SnStepped::kDone;
        case 1:
            StepNumber(bytes, false, step);
            return SnStepped::kDone;
        case 2:
            return StepText(bytes, 16, step);
        default:
            return StepText(bytes, 10, step);
    }
}
