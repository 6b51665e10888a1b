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
