// The interrupt mask around timing-critical target traffic.
#include "framework/intmask.h"

#include "framework/driver.h"
#include "framework/regs.h"
#include "framework/windows.h"

uint32_t TargetInterruptBits() {
    return regs::INTMSK_TIMER4 | (LanMode() ? regs::INTMSK_EINT8_23 : 0);
}

void MaskTargetInterrupts() {
    GIntCtlAddr.Write32(regs::INTMSK, GIntCtlAddr.Read32(regs::INTMSK) | TargetInterruptBits());
}

void UnmaskTargetInterrupts() {
    GIntCtlAddr.Write32(regs::INTMSK, GIntCtlAddr.Read32(regs::INTMSK) & ~TargetInterruptBits());
}
