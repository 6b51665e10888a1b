// How the program reaches the chip: power-up, the programming enable, and the instruction
// frames (no chip select: the chip counts bytes from the rise of its reset).
#include <cstdio>

#include "framework/framework.h"
#include "program.h"
#include "spinor.h"

namespace {

constexpr unsigned kResetPin = 3;
constexpr int kTargetClock = 80;  // 8 MHz in units of 100 kHz

void SpiClock() {
    switch (SpeedClass) {
        case 0:
            SpiSetClock(400000);
            break;
        case 1:
            SpiSetClock(200000);
            break;
        case 2:
            SpiSetClock(100000);
            break;
        default:
            break;
    }
}

}  // namespace

void TargetPowerOn() {
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    NorPinsSetup();
    SetPin(kResetPin);
    DelayMs(10);
    SetFreq(kTargetClock);
    PowerSwitch(1, 1);
    PowerSwitch(2, 1);
    DelayMs(20);
    DeviceOpen(kDevSpi);
    SpiCtl1(0);
    SetFpgaByte4(Fpga4Flag == 1 ? 1 : 0);
    SpiClock();
    printf("\t----  end init  ----\n");
}

void ProgrammingEnable() {
    Instruction(0xAC, 0x53, 0xFF, 0xFF);
    DelayMs(10);
}

void Instruction(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    for (uint8_t b : {b0, b1, b2, b3}) SpiSendByte(b);
}

uint8_t ReadInstruction(uint8_t b0, uint8_t b1, uint8_t b2) {
    for (uint8_t b : {b0, b1, b2}) SpiSendByte(b);
    return static_cast<uint8_t>(SpiXferByte(0xFF));
}

void CodePageHead(uint8_t command, uint32_t address) {
    for (uint8_t b :
         {command, static_cast<uint8_t>(address / 256), static_cast<uint8_t>(address & 0xC0)})
        SpiSendByte(b);
}

void EepromPageHead(uint8_t command, uint32_t address) {
    for (uint8_t b :
         {command, static_cast<uint8_t>(address / 256), static_cast<uint8_t>(address & 0xE0)})
        SpiSendByte(b);
}

void ChipErase() {
    Instruction(0xAC, 0x9F, 0xFF, 0xFF);
    DelayMs(20);
}

void WriteUserFuses() {
    Instruction(0xAC, static_cast<uint8_t>(0x10 | (ConfigBlock[2] & 0x0F)), 0xFF, 0xFF);
    DelayMs(5);
}

void WriteLockBits() {
    Instruction(0xAC, static_cast<uint8_t>(0xE0 | (ConfigBlock[0] & 7)), 0xFF, 0xFF);
    DelayMs(10);
}

uint8_t ReadUserFuses() {
    return ReadInstruction(0x21, 0xFF, 0xFF);
}

uint8_t ReadLockBits() {
    return ReadInstruction(0x24, 0xFF, 0xFF);
}
