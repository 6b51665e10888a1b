// The identification, the lock bits, and the 64-byte user signature, which sits in area 0 at
// buffer address 0x3800, right behind 12 KiB of code and 2 KiB of EEPROM. These leave the chip
// powered, except Security.
#include <cstdio>

#include "framework/framework.h"
#include "program.h"

namespace {

uint8_t SignatureByte(uint8_t address) {
    return ReadInstruction(0x28, 0x00, address);
}

uint8_t UserSignatureByte(int index) {
    return ReadInstruction(0x22, 0xFF, static_cast<uint8_t>(index));
}

void UserSignatureBegin() {
    TargetPowerOn();
    ProgrammingEnable();
    SetBufAddr(kUserSignatureAddress, 0);
}

}  // namespace

void ReadId() {
    TargetPowerOn();
    ProgrammingEnable();
    const uint8_t first = SignatureByte(0x30);
    const uint8_t second = SignatureByte(0x31);
    if (first == IdMaker && second == IdDevice) {
        printf("OK,Read Id \n");
        return;
    }
    printf("Error: read ID error mfg:%x, dev:%x,\n", first, second);
    FailExit(0, first, second);
}

void Security() {
    TargetPowerOn();
    ProgrammingEnable();
    WriteLockBits();
    TargetPowerOff();
}

void Program_sgn() {
    UserSignatureBegin();
    GetBuf(kUserSignatureBytes);
    for (int i = 0; i < kUserSignatureBytes; ++i) {
        Instruction(0x42, 0xFF, static_cast<uint8_t>(i), GetByte());
        DelayMs(5);
    }
}

void read_sgn() {
    UserSignatureBegin();
    for (int i = 0; i < kUserSignatureBytes; ++i) PutByte(UserSignatureByte(i));
    PutBuf(kUserSignatureBytes);
}

void Verify_sgn() {
    UserSignatureBegin();
    GetBuf(kUserSignatureBytes);
    for (int i = 0; i < kUserSignatureBytes; ++i) {
        if (UserSignatureByte(i) != GetByte()) {
            SendText("Verify_SGN Error");
            FailExit(i, 0, 0);
            return;
        }
    }
}
