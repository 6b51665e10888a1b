// nor_spi_id90: SPI NOR flash identified with 0x90, programmed with 0x12 (4-byte addresses)
// and read with 3-byte addresses, two status registers, erased with 0x60.
#include <cstdio>

#include "framework/framework.h"
#include "spinor.h"
#include "spinor_ops.h"

void TargetPowerOn() {
    NorPowerOn({.vcc2 = true, .afterFpgaMs = 200, .closingUs = 200000});
}

void ReadId() {
    TargetPowerOn();  // InitDone stays 0
    uint8_t id[3];    // maker, device, a byte not used
    NorIdFrame({0x90, 0x00, 0x00, 0x00}, id, 3);
    NorCheckId(id[0], id[1]);
}

void Program() {
    NorProgramArea0(0x12, 4);
    TargetPowerOff();
}

void Verify() {
    printf(" \n --- Verify ---\n");
    NorPassArea0(NorPass::kVerify);
    NorCheckRegister(0x05, NorWordMask(2), ConfigBlock[0], "Configword Error");
    NorCheckRegister(0x35, NorWordMask(3), ConfigBlock[1], "Configword Error");
}

void BlankCheck() {
    NorBlankCheckArea0();
    TargetPowerOff();
}

void Read() {
    printf("  \n --- read ----\n");
    NorPassArea0(NorPass::kRead);
    printf("  \n--- End Read ---\n");
    ConfigBlock[0] = NorReadRegister(0x05) & NorWordMask(2);
    ConfigBlock[1] = NorReadRegister(0x35) & NorWordMask(3);
    SendUserBlock();
    TargetPowerOff();
}

void Erase() {
    TargetPowerOn();
    NorWriteEnable();
    NorFrame({0x60});
    NorEraseWait(1, 200000, 200000);
}

void Protect() {
    TargetPowerOn();
    NorWriteStatusWords(false, 2);
}

void Unprotect() {
    TargetPowerOn();
    NorWriteStatusWords(true, 1);
}
