// Supplies, the engine's lines and reset lines at power-up (ending in Run-Test/Idle), and
// power-down.
#include "framework/engines/jtag.h"
#include "framework/framework.h"
#include "program.h"

namespace {
using namespace engine::jtag;

inline void Line(uint32_t byte, uint8_t level) {
    GBankAddr.Write8(byte, level);
}

}  // namespace

void TargetPowerOn() {
    JtagLinkFailed = 0;
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    PowerSwitch(2, 1);
    DelayMs(1);
    SetFpgaByte4(1);
    DelayMs(1);
    Line(POWERUP, 1);
    Line(TMS, 1);
    Line(TDI, 1);
    Line(TCK, 1);
    Line(RESET_PULSE, 1);
    Line(RESET, 0);
    Line(HELD_LOW, 0);
    DelayMs(1);
    PowerSwitch(1, 1);
    DelayMs(50);
    Line(RESET, 0);
    DelayMs(10);
    Line(RESET, 1);
    DelayMs(1);
    DelayUs(300);
    Line(POWERUP, 0);
    Line(RESET_PULSE, 0);
    DelayUs(100);
    Line(RESET_PULSE, 1);
    DelayUs(100);
    Line(TMS, 1);
    for (int i = 0; i < 10; ++i) JtagClock();  // Test-Logic-Reset
    Line(TMS, 0);
    for (int i = 0; i < 10; ++i) JtagClock();  // Run-Test/Idle
}

void TargetPowerOff() {
    for (uint32_t byte : {TMS, TDI, TCK, RESET_PULSE, RESET}) Line(byte, 0);
    SetLevel(0, 0);
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(1, 0);
    PowerSwitch(2, 0);
    DelayMs(100);
}
