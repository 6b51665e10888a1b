// The engine's supplies on with the SWD line start; the configured routines that the handlers
// call.
#include "framework/engines/swd.h"
#include "framework/framework.h"
#include "swd_engine.h"

namespace {
void ClockLevel(uint32_t level, int clocks) {
    GBankAddr.Write8(engine::swd::SWDIO_OUT, static_cast<uint8_t>(level));
    for (int i = 0; i < clocks; ++i) SwdClock();
}
}  // namespace

void SwdLineStart() {
    SelectCache = 0;
    SwdLinkFailed = 0;
    ClockLevel(0, 128);
    ClockLevel(1, 128);  // line reset
    SwdSendBits16(0xE79E);
    ClockLevel(1, 128);  // line reset
    ClockLevel(0, 128);  // idle
}

void SwdEnginePowerOn() {
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFpgaByte4(0);
    GBankAddr.Write8(engine::swd::SWDIO_DRIVE, 1);
    GBankAddr.Write8(engine::swd::SWDIO_OUT, 0);
    GBankAddr.Write8(engine::swd::SWCLK, 0);
    GBankAddr.Write8(engine::swd::NRESET, 0);  // reset held
    DelayMs(1);
    PowerSwitch(2, 1);
    DelayMs(1);
    PowerSwitch(1, 1);
    DelayMs(1);
    DelayMs(100);
    SwdLineStart();
}

void TargetPowerOn() {
    SwdConfig.powerOn();
}

void TargetPowerOff() {
    SwdConfig.powerOff();
}
