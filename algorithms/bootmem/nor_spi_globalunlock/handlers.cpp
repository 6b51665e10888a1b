// nor_spi_globalunlock: SPI NOR flash with 3-byte addresses whose block protection the global
// unlock (0x98) lifts before every program and erase; identified with 0x9F (16-bit device
// code); no status register is checked or returned.
#include <cstdio>

#include "framework/framework.h"
#include "spinor.h"
#include "spinor_ops.h"

namespace {

uint8_t Mask1() {
    return static_cast<uint8_t>(ParamWords[2]);
}
uint8_t Mask2() {
    return static_cast<uint8_t>(ParamWords[3]);
}

void GlobalUnlock() {
    NorWriteEnable();
    NorFrame({0x98});
    DelayMs(100);
}

}  // namespace

void TargetPowerOn() {
    NorPowerOn({.vcc2 = true, .afterFpgaMs = 200, .closingUs = 200000});
}

void ReadId() {
    TargetPowerOn();  // InitDone stays 0
    NorReadId16();
}

void Program() {
    NorProgramArea0(0x02, 3, kNorBlock, GlobalUnlock);
    TargetPowerOff();
}

void Verify() {
    printf(" \n --- Verify ---\n");
    NorPassArea0(NorPass::kVerify);
}

void BlankCheck() {
    NorBlankCheckArea0();
    TargetPowerOff();
}

void Read() {
    printf("  \n --- read ----\n");
    NorPassArea0(NorPass::kRead);
    printf("  \n--- End Read ---\n");
    TargetPowerOff();
}

void Erase() {
    TargetPowerOn();
    GlobalUnlock();
    NorWriteEnable();
    NorFrame({0xC7});
    NorEraseWait(20, 10000, 19999);
}

void Protect() {
    TargetPowerOn();
    NorStatusWrite({static_cast<uint8_t>(ConfigBlock[0] & Mask1()),
                    static_cast<uint8_t>(ConfigBlock[1] & Mask2())});
}

void Unprotect() {
    TargetPowerOn();
    NorStatusWrite({static_cast<uint8_t>(ConfigBlock[0] & ~Mask1()),
                    static_cast<uint8_t>(ConfigBlock[1] & ~Mask2())});
}
