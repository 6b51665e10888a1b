// The status and security register steps of the 64-MiB chips with a security register.
#include "framework/framework.h"
#include "spinor.h"

void NorSecurityProtect() {
    const uint8_t m = ConfigBlock[1] & NorWordMask(1);
    if (m & 0x02) {
        NorWriteEnable();
        NorFrame({0x2F});
        DelayMs(100);
    }
    if (m & 0x80) {
        NorWriteEnable();
        NorFrame({0x68});
        DelayMs(100);
    }
}

void NorSecurityUnprotect() {
    NorFrame({0x2F, static_cast<uint8_t>(ConfigBlock[1] & ~NorWordMask(1))});
    DelayMs(100);
}

void NorCheckStatusAndSecurity() {
    NorCheckRegister(0x05, NorWordMask(0), ConfigBlock[0], "Status Register Error");
    NorCheckRegister(0x2B, NorWordMask(1), ConfigBlock[1], "Security Register Error");
}

void NorReadStatusAndSecurity() {
    ConfigBlock[0] = NorReadRegister(0x05) & NorWordMask(0);
    ConfigBlock[1] = NorReadRegister(0x2B) & NorWordMask(1);
}
