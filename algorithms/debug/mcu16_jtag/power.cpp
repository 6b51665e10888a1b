// Supplies, the engine's lines and reset lines at power-up (ending in Run-Test/Idle), and the
// interrupt mask around the bit streams.
#include "framework/engines/jtag.h"
#include "framework/framework.h"
#include "framework/regs.h"
#include "program.h"

namespace {
using namespace jtag_engine;

inline void Line(uint32_t byte, uint8_t level) {
    GBankAddr.Write8(byte, level);
}

uint32_t MaskBits() {
    return regs::INTMSK_TIMER4 | (LanMode() ? regs::INTMSK_EINT8_23 : 0);
}

}  // namespace

void MaskInterrupts() {
    GIntCtlAddr.Write32(regs::INTMSK, GIntCtlAddr.Read32(regs::INTMSK) | MaskBits());
}

void UnmaskInterrupts() {
    GIntCtlAddr.Write32(regs::INTMSK, GIntCtlAddr.Read32(regs::INTMSK) &
                                          ~(regs::INTMSK_TIMER4 | regs::INTMSK_EINT8_23));
}

void TargetPowerOn() {
    JtagLinkFailed = 0;
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    PowerSwitch(2, 1);
    DelayMs(1);
    SetFpgaByte4(1);
    DelayMs(1);
    Line(kPowerUp, 1);
    Line(kTms, 1);
    Line(kTdi, 1);
    Line(kTck, 1);
    Line(kResetPulse, 1);
    Line(kReset, 0);
    Line(kHeldLow, 0);
    DelayMs(1);
    PowerSwitch(1, 1);
    DelayMs(50);
    Line(kReset, 0);
    DelayMs(10);
    Line(kReset, 1);
    DelayMs(1);
    DelayUs(300);
    Line(kPowerUp, 0);
    Line(kResetPulse, 0);
    DelayUs(100);
    Line(kResetPulse, 1);
    DelayUs(100);
    Line(kTms, 1);
    for (int i = 0; i < 10; ++i) JtagClock();  // Test-Logic-Reset
    Line(kTms, 0);
    for (int i = 0; i < 10; ++i) JtagClock();  // Run-Test/Idle
}

void TargetPowerOff() {
    for (uint32_t byte : {kTms, kTdi, kTck, kResetPulse, kReset}) Line(byte, 0);
    SetLevel(0, 0);
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(1, 0);
    PowerSwitch(2, 0);
    DelayMs(100);
}
