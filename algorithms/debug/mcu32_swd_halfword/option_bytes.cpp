// The option half-words: erase, programming, reading them into the ConfigBlock and the check
// of a write in a new power cycle; the chip erase through the read protection.
#include "framework/framework.h"
#include "halfword.h"

namespace {

constexpr int kUnlockReads = 14000;
constexpr int kOptionReads = 40000;

// FailExit(0, the register read last, 0).
constexpr FailTriple kValueSecond{.valueAt = 2};

bool FourProtectionBytes() {
    return ParamWords[0] == 7;
}

// The read-protection byte a ConfigBlock code asks for: 3 level 0, 1 level 1, else level 2.
uint8_t ReadProtectionByte(uint8_t code) {
    switch (code & 3) {
        case 3:
            return 0xAA;
        case 1:
            return 0xFF;
        default:
            return 0xCC;
    }
}

// OBR bits 2..1: 0 level 0, 1 level 1, 3 level 2.
int Level(uint32_t obr) {
    const uint32_t bits = (obr >> 1) & 3;
    return bits == 3 ? 2 : static_cast<int>(bits);
}

void ConnectForOptions() {
    PowerOnConnect();
    Unlock();
    OptionUnlock();
}

// A field of the check: FailExit(0, the field, the byte) when they differ.
void CheckField(uint32_t field, uint8_t want) {
    if (field != want) FailExit(0, static_cast<int16_t>(field), want);
}

}  // namespace

void Unlock() {
    SwdMemWrite32(kFlashKeyr, 0x45670123);
    SwdMemWrite32(kFlashKeyr, 0xCDEF89AB);
    PollRegister({.reg = kFlashSr, .mask = 1, .reads = kUnlockReads}, kValueSecond);
}

void OptionUnlock() {
    SwdMemWrite32(kFlashOptKeyr, 0x45670123);
    SwdMemWrite32(kFlashOptKeyr, 0xCDEF89AB);
    PollRegister({.reg = kFlashCr, .mask = 0x280, .done = 0x200, .reads = kUnlockReads},
                 kValueSecond);
}

uint32_t OptionLaneWord(uint32_t addr, uint8_t value) {
    const uint32_t half = value | static_cast<uint32_t>(static_cast<uint8_t>(~value)) << 8;
    return addr & 2 ? half << 16 | 0xFFFF : half | 0xFFFF0000;
}

void OptionWriteHalfword(uint32_t addr, uint32_t value) {
    SwdMemWrite32(kFlashCr, kCrOptionProgram);
    SwdApWrite(kApTar, addr);
    SwdApWrite(kApCsw, kCswHalfword);
    SwdApWrite(kApDrw, value);
    PollRegister({.reg = kFlashSr, .mask = kSrBusyErrorsEop, .done = kSrEop, .reads = kOptionReads},
                 kValueSecond);
}

void StartOptionErase() {
    SwdMemWrite32(kFlashCr, kCrOptionErase);
    SwdMemWrite32(kFlashCr, kCrOptionEraseStart);
    PollRegister({.reg = kFlashSr,
                  .mask = kSrBusyErrorsEop,
                  .done = kSrEop,
                  .reads = kOptionReads,
                  .delayUs = 1},
                 kValueSecond);
}

void EraseOptionBytes() {
    ConnectForOptions();
    StartOptionErase();
    TargetPowerOff();
}

// Erased option bytes put the chip at level 1; the read-protection byte 0xAA takes it back to
// level 0, and the chip erases its flash on the way.
void Erase() {
    SetBufAddr(AreaStart[0], 0);
    EraseOptionBytes();
    ConnectForOptions();
    OptionWriteHalfword(kOptionBase, 0xFFFF00AA);
    TargetPowerOff();
}

void Option_Read() {
    ConnectForOptions();
    const uint32_t obr = SwdMemRead32(kFlashObr);
    const int level = Level(obr);
    ConfigBlock[0] = level == 2 ? 0xFC : level == 1 ? 0xFD : 0xFF;
    ConfigBlock[1] = static_cast<uint8_t>(obr >> 8);
    ConfigBlock[2] = static_cast<uint8_t>(obr >> 16);
    ConfigBlock[3] = static_cast<uint8_t>(obr >> 24);
    const uint32_t wrpr = SwdMemRead32(kFlashWrpr);
    ConfigBlock[4] = static_cast<uint8_t>(wrpr);
    ConfigBlock[5] = static_cast<uint8_t>(wrpr >> 8);
    if (FourProtectionBytes()) {
        ConfigBlock[6] = static_cast<uint8_t>(wrpr >> 16);
        ConfigBlock[7] = static_cast<uint8_t>(wrpr >> 24);
    }
    SendUserBlock();
    TargetPowerOff();
}

// Six option half-words (eight with four write-protection bytes) after an option erase; the
// chip takes them at its next reset, so they are checked in a new power cycle.
void Option_Byte() {
    ConnectForOptions();
    StartOptionErase();
    const int count = FourProtectionBytes() ? 8 : 6;
    for (int i = 0; i < count; ++i) {
        const uint32_t addr = kOptionBase + 2 * static_cast<uint32_t>(i);
        const uint8_t value = i == 0 ? ReadProtectionByte(ConfigBlock[0]) : ConfigBlock[i];
        OptionWriteHalfword(addr, OptionLaneWord(addr, value));
    }
    TargetPowerOff();

    ConnectForOptions();
    const uint32_t obr = SwdMemRead32(kFlashObr);
    constexpr uint8_t kCodeOfLevel[] = {3, 1, 0};
    if ((ConfigBlock[0] & 3) != kCodeOfLevel[Level(obr)])
        FailExit(0, static_cast<int16_t>(obr & 0xFFFF), ConfigBlock[0]);
    CheckField((obr >> 8) & 0xFF, ConfigBlock[1]);
    CheckField((obr >> 16) & 0xFF, ConfigBlock[2]);
    CheckField(obr >> 24, ConfigBlock[3]);
    const uint32_t wrpr = SwdMemRead32(kFlashWrpr);
    if ((wrpr & 0xFF) != ConfigBlock[4])
        FailExit(0, static_cast<int16_t>(wrpr & 0xFFFF), ConfigBlock[4]);
    CheckField((wrpr >> 8) & 0xFF, ConfigBlock[5]);
    if (FourProtectionBytes()) {
        if (((wrpr >> 16) & 0xFF) != ConfigBlock[6])
            FailExit(0, static_cast<int16_t>(wrpr & 0xFFFF), ConfigBlock[6]);
        if ((wrpr >> 24) != ConfigBlock[7])
            FailExit(0, static_cast<int16_t>(wrpr & 0xFFFF), ConfigBlock[7]);
    }
    TargetPowerOff();
}
