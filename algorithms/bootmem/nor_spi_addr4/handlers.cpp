// nor_spi_addr4: a 64-MiB SPI NOR chip used in 4-byte address mode for every array access,
// with a status register and a security register; all-0xFF pages are not programmed.
#include <cstdio>

#include "framework/framework.h"
#include "spinor.h"
#include "spinor_ops.h"

namespace {

// The pass over area 0 with a 4-byte-address read in 4-byte mode (no write enable before
// 0xB7), and back to 3-byte mode.
void Pass4(NorPass pass) {
    const NorLoop area = NorArea0();
    TargetPowerOn();
    SetBufAddr(area.start, 0);
    NorFrame({0xB7});
    NorArrayReadBegin(area.start, 4);
    NorArrayPass(pass, area);
    NorArrayReadEnd();
    NorFrame({0xE9});
}

}  // namespace

void TargetPowerOn() {
    NorPowerOn({.closingUs = 200000});
}

void ReadId() {
    TargetPowerOn();  // InitDone is never set
    NorReadId16("OK,Read DEVICE1'S Id ");
}

void Program() {
    NorProgramArea0In4ByteMode(true, NorProgramWait);
    CsHigh();
    DelayUs(10);
    NorFrame({0xE9});
    printf("   \n--- End Program ---\n");
    TargetPowerOff();
}

void Verify() {
    printf(" \n --- Verify ---\n");
    Pass4(NorPass::kVerify);
    NorCheckStatusAndSecurity();
    TargetPowerOff();
}

void BlankCheck() {
    printf(" \n ---blank verify ---\n");
    Pass4(NorPass::kBlankCheck);
    printf(" \n --- End Blank ---\n");
    TargetPowerOff();
}

void Read() {
    Pass4(NorPass::kRead);
    NorReadStatusAndSecurity();
    SendUserBlock();
    TargetPowerOff();
}

void Erase() {
    TargetPowerOn();
    NorChipErase(20, 10000, 19999);
    TargetPowerOff();
}

void Protect() {
    TargetPowerOn();
    NorStatusWrite({static_cast<uint8_t>(ConfigBlock[0] & NorWordMask(0))});
    NorSecurityProtect();
}

void Unprotect() {
    TargetPowerOn();
    NorStatusWrite({static_cast<uint8_t>(ConfigBlock[0] & ~NorWordMask(0))});
    NorSecurityUnprotect();
}
