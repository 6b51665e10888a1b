// Bytes on the clock-synchronous link.
#include "framework/framework.h"
#include "program.h"

int WireFailed = 0;

namespace {

constexpr unsigned kDataIn = 0, kDataOut = 1, kBusy = 2, kClock = 5;
constexpr int kBusyReads = 5000000;

bool WaitReady(const char* timeoutText, int32_t a, int16_t b, int16_t c) {
    if (WireFailed) return false;
    for (int i = 0; i < kBusyReads; ++i) {
        if (!INPIN(kBusy)) return true;
    }
    SendText(timeoutText);
    FailExit(a, b, c);
    WireFailed = 1;
    return false;
}

void ClockPulse() {
    ClrPin(kClock);
    SetPin(kClock);
}

}  // namespace

void WriteByte(uint8_t value) {
    if (!WaitReady("WriteByte timeout", 0, 0, 0)) return;
    for (int bit = 0; bit < 8; ++bit) {
        if (value >> bit & 1) {
            SetPin(kDataOut);
        } else {
            ClrPin(kDataOut);
        }
        ClockPulse();
    }
}

uint8_t ReadByte() {
    if (!WaitReady("ReadByte timeout", 1, 1, 1)) return 0xFF;
    uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        ClockPulse();
        if (INPIN(kDataIn)) value = static_cast<uint8_t>(value | 1 << bit);
    }
    return value;
}

void WriteAddress(uint32_t page) {
    WriteByte(static_cast<uint8_t>(page >> 8));
    WriteByte(static_cast<uint8_t>(page >> 16));
}

void WriteBlock(const TableBlock& block) {
    WriteByte(block.mid);
    WriteByte(block.high);
}

uint8_t ReadStatus(uint8_t* srd1) {
    WriteByte(0x70);
    const uint8_t srd = ReadByte();
    const uint8_t second = ReadByte();
    if (srd1) *srd1 = second;
    return srd;
}
