// The JTAG TAP bit-banged on the logical target pins (TDI 4, TCK 5, TMS 6, TDO 0): TCK rests
// low, a clock is TCK high then low; TDI and TMS change only while TCK is low, and TDO is read
// while TCK is low, before the clock that shifts the next bit. The routines start and end in
// Run-Test/Idle unless they say otherwise.
#pragma once

#include <cstdint>

namespace tap {

constexpr unsigned kTdi = 4, kTck = 5, kTms = 6, kTdo = 0;

// The bits a failure reports: the last bit the programmer expected (written or compared) and
// the last bit it read.
extern int LastExpected, LastRead;

void Tms(int level);
void Tdi(int level);
int Tdo();  // also LastRead
void Clock();
void IdleClocks(int n);
// TMS high for 6 clocks, low for 2: Run-Test/Idle from any state.
void TestLogicReset();

// From Run-Test/Idle or Update-DR to Shift-IR, the 8 instruction bits least significant first
// (TMS high with the eighth), then Update-IR and Run-Test/Idle. Returns the 8 captured bits.
uint32_t ShiftIr(uint32_t code);
// The same shift ending in Pause-IR, then on through Exit2-IR, Update-IR, Select-DR-Scan and
// Capture-DR into Shift-DR.
void ShiftIrPauseToShiftDr(uint32_t code);

// From Run-Test/Idle or Update-DR to Shift-DR.
void ToShiftDr();
// In Shift-DR: n bits from bit(i), TMS high before the last one's clock (to Exit1-DR); then
// Update-DR and Run-Test/Idle. Sets LastExpected to the last bit.
template <typename Bit>
void WriteBits(int n, Bit bit) {
    for (int i = 0; i < n; ++i) {
        LastExpected = bit(i) & 1;
        Tdi(LastExpected);
        if (i == n - 1) Tms(1);
        Clock();
    }
    Clock();  // Update-DR
    Tms(0);
    Clock();  // Run-Test/Idle
}
// In Shift-DR: n bits handed to take(i, bit), read before each clock, TMS high before the last
// one's clock; then Update-DR and Run-Test/Idle. take returns false to stop the scan early
// (a failure whose FailExit returned); the TAP is then left in Shift-DR.
template <typename Take>
bool ReadBits(int n, Take take) {
    for (int i = 0; i < n; ++i) {
        if (!take(i, Tdo())) return false;
        if (i == n - 1) Tms(1);
        Clock();
    }
    Clock();  // Update-DR
    Tms(0);
    Clock();  // Run-Test/Idle
    return true;
}

// A DR write of n bits and a DR read of n bits from Run-Test/Idle.
template <typename Bit>
void DrWrite(int n, Bit bit) {
    ToShiftDr();
    WriteBits(n, bit);
}
template <typename Take>
bool DrRead(int n, Take take) {
    ToShiftDr();
    return ReadBits(n, take);
}
// A DR write of an 8-bit operand.
void DrWriteByte(uint8_t value);

}  // namespace tap
