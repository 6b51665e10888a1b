// The key pairs, the option words and the chip erase through the read protection.
#include "eeprom_flash.h"
#include "framework/framework.h"

namespace {

constexpr int kOptionReads = 40000;

// The option word of a half-word: the half-word with its complement above it.
uint32_t OptionWord(uint32_t half) {
    return (half & 0xFFFF) | (~half & 0xFFFF) << 16;
}

// The read-protection word a ConfigBlock code asks for: 3 level 0, 1 level 1, else level 2.
uint32_t ReadProtectionWord(uint8_t code) {
    switch (code & 3) {
        case 3:
            return 0x0055FFAA;
        case 1:
            return 0x00FFFF00;
        default:
            return 0x0033FFCC;
    }
}

uint8_t ReadProtectionCode(uint32_t rdp) {
    if (rdp == 0xAA) return 0xFF;  // level 0
    if (rdp == 0xCC) return 0xFC;  // level 2
    return 0xFD;                   // level 1
}

// One option word, then SR until not busy (FailExit(0, SR, 0)).
void OptionWrite(uint32_t addr, uint32_t word) {
    SwdMemWrite32(addr, word);
    PollRegister({.reg = kFlashSr, .mask = 1, .reads = kOptionReads}, {.valueAt = 2});
}

void ConnectForOptions() {
    PowerOnConnect();
    UnlockPecr();
    UnlockOptions();
}

void RaiseReadProtection() {
    ConnectForOptions();
    OptionWrite(kOptionBase, 0x87FF7800);  // read protection byte 0x00: level 1
    TargetPowerOff();
}

}  // namespace

void UnlockPecr() {
    SwdMemWrite32(kPekeyr, 0x89ABCDEF);
    SwdMemWrite32(kPekeyr, 0x02030405);
}

void UnlockProgramMemory() {
    SwdMemWrite32(kPrgkeyr, 0x8C9DAEBF);
    SwdMemWrite32(kPrgkeyr, 0x13141516);
}

void UnlockOptions() {
    SwdMemWrite32(kOptkeyr, 0xFBEAD9C8);
    SwdMemWrite32(kOptkeyr, 0x24252627);
}

// Level 1, then back to level 0 in a new power cycle, which makes the chip erase its flash and
// its data EEPROM.
void Erase() {
    SetBufAddr(AreaStart[0], 0);
    RaiseReadProtection();
    ConnectForOptions();
    OptionWrite(kOptionBase, 0x0055FFAA);
    TargetPowerOff();
}

void Opt_Read() {
    ConnectForOptions();
    const uint32_t rdp = SwdMemRead32(kOptionBase);
    const uint32_t user = SwdMemRead32(kOptionBase + 4);
    const uint32_t wrp1 = SwdMemRead32(kOptionBase + 8);
    const uint32_t wrp2 = SwdMemRead32(kOptionBase + 12);
    ConfigBlock[0] = ReadProtectionCode(rdp & 0xFF);
    ConfigBlock[1] = static_cast<uint8_t>(user);
    ConfigBlock[2] = static_cast<uint8_t>(wrp1);
    ConfigBlock[3] = static_cast<uint8_t>(wrp1 >> 8);
    ConfigBlock[4] = static_cast<uint8_t>(wrp2);
    ConfigBlock[5] = static_cast<uint8_t>(wrp2 >> 8);
    SendUserBlock();
    TargetPowerOff();
}

void Opt_Write() {
    ConnectForOptions();
    OptionWrite(kOptionBase, ReadProtectionWord(ConfigBlock[0]));
    OptionWrite(kOptionBase + 4, OptionWord(0xFF00u | ConfigBlock[1]));
    OptionWrite(kOptionBase + 8, OptionWord(ConfigBlock[2] | ConfigBlock[3] << 8));
    OptionWrite(kOptionBase + 12, OptionWord(ConfigBlock[4] | ConfigBlock[5] << 8));
    TargetPowerOff();
}
