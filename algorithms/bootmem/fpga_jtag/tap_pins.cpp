#include "tap_pins.h"

#include "framework/framework.h"

namespace tap {

int LastExpected = 0, LastRead = 0;

void Tms(int level) {
    level ? SetPin(kTms) : ClrPin(kTms);
}

void Tdi(int level) {
    level ? SetPin(kTdi) : ClrPin(kTdi);
}

int Tdo() {
    return LastRead = INPIN(kTdo);
}

void Clock() {
    SetPin(kTck);
    ClrPin(kTck);
}

void IdleClocks(int n) {
    Tms(0);
    for (int i = 0; i < n; ++i) Clock();
}

void TestLogicReset() {
    Tms(1);
    for (int i = 0; i < 6; ++i) Clock();
    Tms(0);
    Clock();
    Clock();
}

namespace {
// Into Shift-IR, then the 8 bits with TMS high before the eighth bit's clock (Exit1-IR).
uint32_t IrBits(uint32_t code) {
    Tms(1);
    Clock();
    Clock();
    Tms(0);
    Clock();  // Capture-IR
    Clock();  // Shift-IR
    uint32_t captured = 0;
    for (int i = 0; i < 8; ++i) {
        captured |= static_cast<uint32_t>(INPIN(kTdo)) << i;
        Tdi(code >> i & 1);
        if (i == 7) Tms(1);
        Clock();
    }
    return captured;
}
}  // namespace

uint32_t ShiftIr(uint32_t code) {
    const uint32_t captured = IrBits(code);
    Clock();  // Update-IR
    Tms(0);
    Clock();  // Run-Test/Idle
    return captured;
}

void ShiftIrPauseToShiftDr(uint32_t code) {
    IrBits(code);
    Tms(0);
    Clock();  // Pause-IR
    Tms(1);
    Clock();  // Exit2-IR
    Clock();  // Update-IR
    Clock();  // Select-DR-Scan
    Tms(0);
    Clock();  // Capture-DR
    Clock();  // Shift-DR
}

void ToShiftDr() {
    Tms(1);
    Clock();  // Select-DR-Scan
    Tms(0);
    Clock();  // Capture-DR
    Clock();  // Shift-DR
}

void DrWriteByte(uint8_t value) {
    DrWrite(8, [value](int i) { return value >> i; });
}

}  // namespace tap
