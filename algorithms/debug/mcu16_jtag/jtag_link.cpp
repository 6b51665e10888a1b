// The JTAG lines on the FPGA's JTAG engine (TCK rests high) and the debug-command register:
// a 4-bit command, a wait until TDO reads 0, then the command's data bits.
#include "framework/engines/jtag.h"
#include "framework/framework.h"
#include "program.h"

int JtagLinkFailed = 0;

namespace {
using namespace engine::jtag;

constexpr int kReadyClocks = 10000;
constexpr int kReadyFailAt = 9000;

inline void Line(uint32_t byte, uint32_t level) {
    GBankAddr.Write8(byte, static_cast<uint8_t>(level & 1));
}
inline uint32_t Tdo() {
    return GBankAddr.Read8(TDO) & 1;
}

void Clocks(uint32_t tms, int n) {
    Line(TMS, tms);
    for (int i = 0; i < n; ++i) JtagClock();
}

// n bits of value least significant first, TMS 1 with the last; the TDO bits after each clock.
uint32_t ShiftBits(uint32_t value, int n) {
    uint32_t captured = 0;
    for (int i = 0; i < n; ++i) {
        Line(TDI, value >> i);
        if (i == n - 1) Line(TMS, 1);
        JtagClock();
        captured |= Tdo() << i;
    }
    return captured;
}

// From Run-Test/Idle (the first command after a scan) or Pause-DR (the ones after it) into
// Shift-DR, the 4 code bits and the turnaround clock, then the wait for TDO 0. False when the
// port never got ready (failCode: 2 after a write command, 3 after a read).
bool StartCommand(uint32_t code, int16_t failCode) {
    Clocks(1, 1);
    Clocks(0, 2);
    for (int i = 0; i < 4; ++i) {
        Line(TDI, code >> i);
        JtagClock();
    }
    JtagClock();
    for (int i = 1; i <= kReadyClocks; ++i) {
        JtagClock();
        if (Tdo() == 0) return true;
        if (i == kReadyFailAt) break;
    }
    FailExit(2, failCode, 1);
    JtagLinkFailed = 1;
    return false;
}

// Exit1-DR, then Pause-DR, where the next command starts.
void EndCommand() {
    Clocks(1, 1);
    Clocks(0, 1);
}

// From Run-Test/Idle with TMS high for selects clocks (1: Select-DR-Scan, 2: Select-IR-Scan),
// TMS low for two (Capture, Shift); the n bits; Update; TMS low for idle clocks.
uint32_t Scan(int selects, uint32_t value, int n, int idle) {
    Clocks(1, selects);
    Clocks(0, 2);
    const uint32_t captured = ShiftBits(value, n);
    JtagClock();  // Update
    Clocks(0, idle);
    return captured;
}

}  // namespace

void JtagClock() {
    Line(TCK, 0);
    DelayUs(1);
    Line(TCK, 1);
    DelayUs(1);
}

uint32_t JtagShiftIr(uint32_t value, int n) {
    return Scan(2, value, n, 2);
}

uint32_t JtagShiftDr(uint32_t value, int n) {
    return Scan(1, value, n, 1);
}

void JtagCmdWrite(uint32_t code, uint32_t data, int n) {
    if (JtagLinkFailed || !StartCommand(code, 2)) return;
    for (int i = 0; i < n; ++i) {
        Line(TDI, data >> i);
        JtagClock();
    }
    EndCommand();
}

uint16_t JtagCmdRead(uint32_t code, int n) {
    if (JtagLinkFailed || !StartCommand(code, 3)) return 0;
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        JtagClock();
        value |= Tdo() << i;
    }
    EndCommand();
    return static_cast<uint16_t>(value);
}
