#include "irq_mask.h"

#include "framework/framework.h"

namespace {
uint32_t MaskBits() {
    return regs::INTMSK_TIMER4 | (LanMode() ? regs::INTMSK_EINT8_23 : 0);
}
}  // namespace

void MaskTargetIrqs() {
    GIntCtlAddr.Write32(regs::INTMSK, GIntCtlAddr.Read32(regs::INTMSK) | MaskBits());
}

void UnmaskTargetIrqs() {
    GIntCtlAddr.Write32(regs::INTMSK, GIntCtlAddr.Read32(regs::INTMSK) & ~MaskBits());
}
