// Option bytes: reading them into the ConfigBlock, writing them from it, and the mass erase by
// raising and lowering the read protection.
#include "framework/framework.h"
#include "sector_flash.h"

namespace {
uint8_t ReadProtectionCode(uint32_t rdp) {
    if (rdp == 0xAA) return 0xFF;  // level 0
    if (rdp == 0xCC) return 0xFC;  // level 2
    return 0xFD;                   // level 1
}

uint32_t ReadProtectionByte(uint8_t code) {
    switch (code & 3) {
        case 3:
            return 0xAA;
        case 1:
            return 0x00;
        default:
            return 0xCC;
    }
}

void ConnectForOptions(int crLockedCode) {
    PowerOnConnect();
    Unlock();
    Poll(kFlashSr, kSrBusy, 1);
    OptionUnlock();
    if (crLockedCode) Poll(kFlashCr, kCrLocked, crLockedCode);
}
}  // namespace

void ReadOptionInfo() {
    ConnectForOptions(2);
    Poll(kFlashOptCr, 1, 3);
    const uint32_t user = SwdMemRead32(kOptionWord0);
    ConfigBlock[0] = static_cast<uint8_t>(user);
    ConfigBlock[1] = ReadProtectionCode((user >> 8) & 0xFF);
    const uint32_t protection = SwdMemRead32(kOptionWord1);
    if (FlashVariant.dualBank) ConfigBlock[4] = static_cast<uint8_t>(protection >> 8);
    ConfigBlock[2] = (protection & 0x0FFF) == 0x0FFF ? 0xFF : 0xFE;
    uint32_t locks = 0xFFFFFFFF;
    for (uint32_t i = 0; i < 4; ++i) locks &= SwdMemRead32(kOtpLockBase + 4 * i);
    ConfigBlock[3] = locks == 0xFFFFFFFF ? 0xFF : 0xFE;
    SendUserBlock();
    TargetPowerOff();
}

// The option write takes OPTCR1 (second bank) at the moment OPTCR starts it, and a write that
// sets the option lock locks OPTCR1 too: OPTCR1 goes first.
void RaiseReadProtection() {
    ConnectForOptions(2);
    Poll(kFlashOptCr, 1, 3);
    if (FlashVariant.dualBank) {
        SwdMemWrite32(kFlashOptCr1, 0x0FFF0000);
        LongPoll(5, 3, 40000);
        SwdMemWrite32(kFlashOptCr, 0xFFFFFFFF);  // level 1, nothing protected, start and lock
        LongPoll(4, 3, 40000);
    } else {
        SwdMemWrite32(kFlashOptCr, 0x0FFFFFEE);  // level 1, start, option lock left open
        LongPoll(4, 1, 40000);
    }
    TargetPowerOff();
}

void Erase() {
    if (!FlashVariant.dualBank) SetBufAddr(AreaStart[0], 0);
    RaiseReadProtection();
    PowerOnConnect();
    Unlock();
    Poll(kFlashCr, kCrLocked, 1);
    SwdMemWrite32(kFlashCr, 0x80000200);
    Poll(kFlashSr, kSrBusy, 2);
    OptionUnlock();
    Poll(kFlashOptCr, 1, 3);
    // Back to level 0, which makes the chip erase its flash.
    if (FlashVariant.dualBank) {
        SwdMemWrite32(kFlashOptCr, 0x0FFFAAEF);
        LongPoll(6, 1, 400000);
    } else {
        SwdMemWrite32(kFlashOptCr, 0x0FFFAAEE);
        LongPoll(4, 1, 400000);
    }
    TargetPowerOff();
}

void Option_Byte() {
    ConnectForOptions(0);
    Poll(kFlashOptCr, 1, 2);
    const uint32_t low = ((ConfigBlock[0] & 0xFCu) | 0x02u) | ReadProtectionByte(ConfigBlock[1])
                                                                  << 8;
    const bool unprotected = ConfigBlock[2] & 1;
    uint32_t high = unprotected ? 0x0FFF : 0x0000;
    if (FlashVariant.dualBank) {
        high |= static_cast<uint32_t>(ConfigBlock[4] >> 4) << 12;
        SwdMemWrite32(kFlashOptCr1, unprotected ? 0x0FFF0000 : 0);
        LongPoll(3, 1, 400000);
    }
    SwdMemWrite32(kFlashOptCr, high << 16 | low);
    LongPoll(3, 1, 400000);
    TargetPowerOff();
}
