// nor_spi_seg64m: a 64-MiB SPI NOR chip that signals the end of a program or erase in its
// flag status register; programmed and erased in 4-byte address mode (sector by sector) with
// supply 0 on, read, verified and blank-checked as four 16-MiB segments of the segment
// register.
#include <cstdio>

#include "framework/driver.h"
#include "framework/framework.h"
#include "spinor.h"
#include "spinor_ops.h"

namespace {

constexpr int kProgramOp = 2, kEraseOp = 6;  // their places in the table decide supply 0
constexpr int kSectors = 1024;

void PageReady(uint32_t pageAddress) {
    NorFlagWait(0, "program out of time", pageAddress);
}

}  // namespace

void TargetPowerOn() {
    using Supply0 = NorPowerRow::Supply0;
    const bool writes = CurOp == kProgramOp || CurOp == kEraseOp;
    NorPowerOn({.supply0 = writes ? Supply0::kAfter1 : Supply0::kOff,
                .supply0Level = true,
                .afterFpgaMs = 20,
                .closingUs = 100,
                .initDone = true});
}

void ReadId() {
    if (InitDone == 0) TargetPowerOn();
    NorReadId16();
}

void Program() {
    NorProgramArea0In4ByteMode(false, PageReady);
    NorWriteEnable();
    NorFrame({0xE9});
    printf("   \n--- End Program ---\n");
    TargetPowerOff();
}

void Erase() {
    TargetPowerOn();
    NorWriteEnable();
    NorFrame({0xB7});
    for (int i = 0; i < kSectors; ++i) {
        NorWriteEnable();
        NorFrame({0xD8, static_cast<uint8_t>(i / 256), static_cast<uint8_t>(i % 256), 0xFF, 0xFF});
        NorFlagWait(500, "Erase out of time", 0);
        Progress(i, kSectors);
    }
    NorWriteEnable();
    NorFrame({0xE9});
}

void Verify() {
    printf(" \n --- Verify ---\n");
    TargetPowerOn();
    NorBankWalk(NorPass::kVerify, 0, static_cast<int>(AreaLength[0]));
}

void BlankCheck() {
    printf(" \n ---blank verify ---\n");
    TargetPowerOn();
    NorBankWalk(NorPass::kBlankCheck, 0, static_cast<int>(AreaLength[0]));
    printf(" \n --- End Blank ---\n");
    TargetPowerOff();
}

void Read() {
    printf("  \n --- read ----\n");
    TargetPowerOn();
    NorBankWalk(NorPass::kRead, 0, static_cast<int>(AreaLength[0]));
    printf("  \n--- End Read ---\n");
    ConfigBlock[0] = NorReadRegister(0x05) & NorWordMask(2);
    SendUserBlock();
    TargetPowerOff();
}

void Protect() {
    TargetPowerOn();
    NorStatusWrite({static_cast<uint8_t>(ConfigBlock[0] & NorWordMask(2))});
}

void Unprotect() {
    TargetPowerOn();
    NorStatusWrite({static_cast<uint8_t>(ConfigBlock[0] & ~NorWordMask(2))});
}
