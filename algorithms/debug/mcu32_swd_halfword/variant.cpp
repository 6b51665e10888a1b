// The engine's power-on with this program's connect (no halt check; the chip's watchdogs and
// freeze registers set up) and power-off (200 ms to settle), and its retry budget: the bus
// stalls while a half-word is programmed.
#include "framework/engines/swd.h"
#include "framework/framework.h"
#include "halfword.h"

namespace {

void HalfwordConnectHalt() {
    if (!SwdDebugPowerUp()) return;
    GBankAddr.Write8(engine::swd::NRESET, 1);  // reset released
    DelayMs(1);
    SwdMemWrite32(kDhcsr, 0xA05F0003);  // key, C_HALT, C_DEBUGEN
    SwdMemRead32(kDhcsr);
    SwdMemWrite32(kDemcr, 0x01000511);      // TRCENA, catch reset and the fault vectors
    SwdMemWrite32(kAircr, 0x05FA0004);      // system reset: the core stops at its reset vector
    SwdMemWrite32(0x40015808, 0x00201D13);  // APB1 peripherals frozen while halted
    SwdMemWrite32(0x4001580C, 0x00070800);  // APB2 peripherals frozen while halted
    SlowIndependentWatchdog();
}

void HalfwordPowerOff() {
    SwdEnginePowerOff();
    DelayMs(200);
}

}  // namespace

const SwdEngineConfig SwdConfig{
    .retryBudget = 100000, .powerOff = HalfwordPowerOff, .connectHalt = HalfwordConnectHalt};
