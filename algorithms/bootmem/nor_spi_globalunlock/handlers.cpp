// nor_spi_globalunlock: SPI NOR flash with 3-byte addresses whose block protection the global
// unlock (0x98) lifts before every program and erase; identified with 0x9F (16-bit device
// code); no status register is checked or returned.
#include <cstdio>

#include "framework/framework.h"
#include "spinor.h"
#include "spinor_ops.h"

namespace {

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
    NorChipErase(20, 10000, 19999);
}

void Protect() {
    TargetPowerOn();
    NorWriteStatusWords(false, 2);
}

void Unprotect() {
    TargetPowerOn();
    NorWriteStatusWords(true, 2);
}
