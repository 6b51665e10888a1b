#include "masked_flash.h"

#include "framework/engines/swd.h"
#include "framework/framework.h"

void MaskedPowerOn() {
    const MaskedFlashVariant& v = FlashVariant;
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFpgaByte4(v.fpgaByte4);
    GBankAddr.Write8(engine::swd::SWDIO_DRIVE, 1);
    GBankAddr.Write8(engine::swd::SWDIO_OUT, 0);
    GBankAddr.Write8(engine::swd::SWCLK, 0);
    GBankAddr.Write8(engine::swd::NRESET, static_cast<uint8_t>(v.resetLineAtStart));
    DelayMs(1);
    PowerSwitch(2, 1);
    DelayMs(1);
    PowerSwitch(1, 1);
    DelayMs(1);
    if (v.vpp) {
        PowerSwitch(0, 1);
        DelayMs(1);
    }
    DelayMs(v.settleMs);
    if (v.releaseAfterSettle) {
        GBankAddr.Write8(engine::swd::NRESET, 1);
        DelayMs(50);
    }
    SwdLineStart();
}

FlashArea ProgramRange() {
    return CheckedArea({.base = 0,
                        .start = 0,
                        .end = AreaLength[0],
                        .blockBytes = 4096,
                        .bufArea = 0,
                        .masked = true});
}

FlashArea ReadRange(bool masked) {
    return CheckedArea({.base = 0,
                        .start = 0,
                        .end = AreaLength[0],
                        .blockBytes = 1024,
                        .bufArea = 0,
                        .masked = masked,
                        .anyLength = true});
}

void Read() {
    ReadArea(ReadRange(true));
}

void Verify() {
    VerifyArea(ReadRange(true));
}

void BlankCheck() {
    BlankArea(ReadRange(FlashVariant.maskBlankCheck));
}
