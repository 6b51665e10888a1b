// Supplies on with the SWD line start, and supplies off. TargetPowerOff is also the power-off
// of programs outside this family.
#include "framework/framework.h"
#include "swd_engine.h"

namespace {
void ClockLevel(uint32_t level, int clocks) {
    GBankAddr.Write8(2, static_cast<uint8_t>(level));
    for (int i = 0; i < clocks; ++i) SwdClock();
}
}  // namespace

void TargetPowerOn() {
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SelectCache = 0;
    SwdLinkFailed = 0;
    SetFpgaByte4(0);
    GBankAddr.Write8(1, 1);
    GBankAddr.Write8(2, 0);
    GBankAddr.Write8(4, 0);
    GBankAddr.Write8(6, 0);  // reset held
    DelayMs(1);
    PowerSwitch(2, 1);
    DelayMs(1);
    PowerSwitch(1, 1);
    DelayMs(1);
    DelayMs(100);
    ClockLevel(0, 128);
    ClockLevel(1, 128);  // line reset
    SwdSendBits16(0xE79E);
    ClockLevel(1, 128);  // line reset
    ClockLevel(0, 128);  // idle
}

void TargetPowerOff() {
    SetLevel(0, 0);
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(1, 0);
    PowerSwitch(2, 0);
    DelayMs(20);
}
