// The value of a production serial number as its record holds it: hexadecimal byte pairs
// separated by blanks ("00 00 01 FF"), and the step of those bytes by the project's format.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

constexpr int kSnValueMax = 30;  // byte pairs that 60 record characters can hold

struct SnValue {
    std::array<uint8_t, kSnValueMax> bytes{};
    std::array<uint8_t, kSnValueMax> at{};  // where each byte's pair starts in the text
    int count = 0;
    std::span<uint8_t> Bytes() { return {bytes.data(), size_t(count)}; }
};

// Every character that is not a blank starts a pair of hexadecimal digits; the character after
// a pair is skipped; a line end ends the value. false when a pair is not two hexadecimal
// digits or there is none.
bool ParseSnValue(std::string_view text, SnValue& value);

enum class SnStepped { kDone, kUnknownFormat, kNoRoom };

// Steps the number the bytes hold, in place:
//   format 0 (little false) and 1: the last min(n, 4) bytes, most significant first;
//   format 0, little true: the same bytes, least significant first;
//   format 2 and 3: the bytes are the text of a hexadecimal (2) or decimal (3) number, written
//   back from the first byte, followed by a zero byte when one fits. A text longer than the n
//   bytes does not fit (kNoRoom) and nothing changes.
// The arithmetic is 32-bit and wraps. Step 0 leaves the bytes as they are.
SnStepped StepSnValue(std::span<uint8_t> bytes, int format, bool little, int32_t step);
