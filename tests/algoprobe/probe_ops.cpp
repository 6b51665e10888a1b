// Operation table of the probe program.
//
// Pins: the "Pins" operation clocks the bytes of DeviceName out as SPI mode 0, MSB first:
// pin 7 (GPG2) chip select, active low; pin 4 (GPG6) clock; pin 5 (GPG5) data out; pin 6
// (GPG7) is sampled as data in on each rising edge. Half a clock period is DelayUs(5).
#include <cstdio>
#include <cstring>

#include "framework/framework.h"
#include "probe_chip.h"

namespace {

void Text(const char* format, uint32_t a, uint32_t b = 0) {
    char text[40];
    std::snprintf(text, sizeof text, format, a, b);
    SendText(text);
    std::printf("%s\n", text);
}

// The range of area 0 inside the chip, or a failure that names it.
void CheckRange(int64_t start, int64_t length) {
    if (start < 0 || length < 0 || start + length > kProbeChipSize)
        FatalExit("PROBE ADDRESS RANGE");
}

void Program() {
    const int64_t start = AreaStart[0], length = AreaLength[0];
    CheckRange(start, length);
    SetBufAddr(start, 0);
    const int got = GetBuf(static_cast<int>(length));
    if (got != length) FailExit(static_cast<int32_t>(start), got, static_cast<int16_t>(length));
    ProbeChip chip = LoadProbeChip();
    uint32_t sum = 0;
    for (int i = 0; i < got; ++i) {
        const uint8_t b = GetByte();
        chip.mem[start + i] &= b;  // programming only clears bits
        sum += b;
        Progress(i + 1, got);
    }
    chip.notBlank = true;
    SaveProbeChip(chip);
    Text("SUM %08X", sum);
}

void Read() {
    const int64_t start = AreaStart[0], length = AreaLength[0];
    CheckRange(start, length);
    const ProbeChip chip = LoadProbeChip();
    SetBufAddr(start, 0);
    for (int i = 0; i < length; ++i) {
        PutByte(chip.mem[start + i]);
        Progress(i + 1, static_cast<int>(length));
    }
    PutBuf(static_cast<int>(length));
}

void Verify() {
    const int64_t start = AreaStart[0], length = AreaLength[0];
    CheckRange(start, length);
    const ProbeChip chip = LoadProbeChip();
    SetBufAddr(start, 0);
    GetBuf(static_cast<int>(length));
    for (int i = 0; i < length; ++i) {
        const uint8_t want = GetByte();
        if (chip.mem[start + i] != want)
            FailExit(static_cast<int32_t>(start + i), chip.mem[start + i], want);
    }
}

// Fails while the chip-state file says "not blank"; the AUTO retry shows as a second run.
void BlankCheckOf(const char* name) {
    const ProbeChip chip = LoadProbeChip();
    std::printf("%s run\n", name);
    SendText(name);
    if (chip.notBlank) {
        SendText("NOT BLANK");
        FailExit(0, 1, 0);
    }
}

void BlankCheck() {
    BlankCheckOf("BLANKCHECK");
}
void BlankCk() {
    BlankCheckOf("BLANKCK");
}

void Erase() {
    ProbeChip chip;
    chip.mem.fill(0xFF);
    chip.notBlank = false;
    SaveProbeChip(chip);
    SendText("ERASED");
}

// Returns the inverse of the block's ConfigBlock, so the PC can tell the working copy is sent.
void ReadConfig() {
    for (auto& b : ConfigBlock) b = static_cast<uint8_t>(~b);
    SendUserBlock();
}

void Fail() {
    FailExit(ParamWords[0], static_cast<int16_t>(ParamWords[1]),
             static_cast<int16_t>(ParamWords[2]));
}

void Fatal() {
    FatalExit("PROBE FATAL");
}

void Pins() {
    constexpr unsigned kCs = 7, kClock = 4, kDataOut = 5, kDataIn = 6;
    SetPinMode(kCs, 1);
    SetPinMode(kClock, 1);
    SetPinMode(kDataOut, 1);
    SetPinMode(kDataIn, 0);
    SetPinPullup(kDataIn, 1);
    SetPin(kCs);
    ClrPin(kClock);
    DelayUs(5);
    ClrPin(kCs);
    uint32_t received = 0;
    const size_t count = strnlen(Param.DeviceName, sizeof Param.DeviceName);
    for (size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<uint8_t>(Param.DeviceName[i]);
        uint8_t in = 0;
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1)
                SetPin(kDataOut);
            else
                ClrPin(kDataOut);
            DelayUs(5);
            SetPin(kClock);
            in = static_cast<uint8_t>((in << 1) | INPIN(kDataIn));
            DelayUs(5);
            ClrPin(kClock);
        }
        received = (received << 8) | in;
    }
    DelayUs(5);
    SetPin(kCs);
    Text("PINS %u IN %08X", static_cast<uint32_t>(count), received);
}

// Area 1 read as little-endian half-words and words.
void Checksum() {
    SetBufAddr(AreaStart[1], 1);
    const int got = GetBuf(static_cast<int>(AreaLength[1]));
    uint32_t halves = 0, words = 0;
    for (int i = 0; i + 2 <= got; i += 2) halves += GetHalf();
    BufCursor = 0;
    for (int i = 0; i + 4 <= got; i += 4) words ^= GetWord();
    Text("H %08X W %08X", halves, words);
}

// The operation the AUTO retry may run in between, failing there.
void EraseFail() {
    FailExit(0x11, 0x22, 0x33);
}

void BlankCheckOtp() {
    SendText("OTP BLANK");
}

}  // namespace

OpEntry OpTable[] = {
    {"AUTO", nullptr},                  // 0
    {"Program", Program},               // 1
    {"Read", Read},                     // 2
    {"Verify", Verify},                 // 3
    {"BlankCheck", BlankCheck},         // 4
    {"Erase", Erase},                   // 5
    {"ReadConfig", ReadConfig},         // 6
    {"Fail", Fail},                     // 7
    {"Fatal", Fatal},                   // 8
    {"Pins", Pins},                     // 9
    {"Checksum", Checksum},             // A
    {"EraseFail", EraseFail},           // B
    {"BlankCk", BlankCk},               // C
    {"BlankCheck_otp", BlankCheckOtp},  // D
    {"$", nullptr},
};
