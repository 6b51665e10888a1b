// The array handlers' common body over buffer area 0, and the status-register check.
#include <cstdio>

#include "framework/framework.h"
#include "spinor.h"

void NorCheckRegister(uint8_t command, uint8_t mask, uint8_t wanted, const char* text) {
    if ((NorReadRegister(command) & mask) != (wanted & mask)) {
        SendText(text);
        FailExit(0, 0, 0);
    }
}

uint8_t NorWordMask(int n) {
    return static_cast<uint8_t>(ParamWords[n]);
}

void NorWriteStatusWords(bool clear, int bytes) {
    const auto bits = [clear](int n) {
        const uint8_t mask = NorWordMask(2 + n);
        return static_cast<uint8_t>(clear ? ConfigBlock[n] & ~mask : ConfigBlock[n] & mask);
    };
    if (bytes == 1) {
        NorStatusWrite({bits(0)});
    } else {
        NorStatusWrite({bits(0), bits(1)});
    }
}

void NorChipErase(int intervalMs, int total, int limit) {
    NorWriteEnable();
    NorFrame({0xC7});
    NorEraseWait(intervalMs, total, limit);
}

NorLoop NorArea0() {
    return {.start = static_cast<uint32_t>(AreaStart[0]),
            .end = static_cast<uint32_t>(AreaLength[0]),
            .progressTotal = static_cast<int>(AreaLength[0])};
}

void NorProgramArea0(uint8_t opcode, int addressBytes, int pageBytes, void (*unlock)()) {
    const NorLoop area = NorArea0();
    printf("   \n--- Program ---\n");
    TargetPowerOn();
    if (unlock) unlock();
    SetBufAddr(area.start, 0);
    NorProgramPages({.opcode = opcode,
                     .addressBytes = addressBytes,
                     .start = area.start,
                     .end = area.end,
                     .progressTotal = area.progressTotal,
                     .pageBytes = pageBytes});
    CsHigh();
    DelayUs(10);
    printf("   \n--- End Program ---\n");
}

void NorProgramArea0In4ByteMode(bool skipBlank, void (*wait)(uint32_t pageAddress)) {
    const NorLoop area = NorArea0();
    printf("   \n--- Program ---\n");
    TargetPowerOn();
    SetBufAddr(area.start, 0);
    NorWriteEnable();
    NorFrame({0xB7});
    NorProgramPages({.opcode = 0x02,
                     .addressBytes = 4,
                     .start = area.start,
                     .end = area.end,
                     .progressTotal = area.progressTotal,
                     .skipBlank = skipBlank,
                     .wait = wait});
}

void NorPassArea0(NorPass pass) {
    const NorLoop area = NorArea0();
    TargetPowerOn();
    SetBufAddr(area.start, 0);
    NorArrayReadBegin(area.start, 3);
    NorArrayPass(pass, area);
    NorArrayReadEnd();
}

void NorBlankCheckArea0() {
    printf(" \n ---blank verify ---\n");
    NorPassArea0(NorPass::kBlankCheck);
    printf(" \n --- End Blank ---\n");
}
