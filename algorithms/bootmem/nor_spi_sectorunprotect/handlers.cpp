#include <cstdio>

#include "framework/framework.h"
#include "program.h"
#include "spinor.h"
#include "spinor_ops.h"

namespace {

// Status registers 1 (read by 0x05) and 2 (0x35), and the bits of each that the ParamBlock's
// masks let count.
constexpr uint8_t kStatusRead[] = {0x05, 0x35};
uint8_t StatusMask(int n) {
    return NorWordMask(2 + n);
}

}  // namespace

void ReadId() {
    if (InitDone == 0) TargetPowerOn();
    uint8_t id[3];  // maker, device, a byte not used
    NorIdFrame({0x9F}, id, 3);
    NorCheckId(id[0], id[1]);
}

void Program() {
    int pageBytes;
    switch (ParamWords[0]) {
        case 0:
            pageBytes = 256;
            break;
        case 1:
            pageBytes = 512;
            break;
        default:
            return;
    }
    NorProgramArea0(0x12, 4, pageBytes);
    TargetPowerOff();
}

void Verify() {
    printf(" \n --- Verify ---\n");
    NorPassArea0(NorPass::kVerify);
    constexpr const char* kMismatch[] = {"Configword error.", "Configword Error"};
    for (int n = 0; n < 2; ++n) {
        NorCheckRegister(kStatusRead[n], StatusMask(n), ConfigBlock[n], kMismatch[n]);
    }
}

void BlankCheck() {
    NorBlankCheckArea0();
    TargetPowerOff();
}

void Read() {
    printf("  \n --- read ----\n");
    NorPassArea0(NorPass::kRead);
    for (int n = 0; n < 2; ++n) ConfigBlock[n] = NorReadRegister(kStatusRead[n]) & StatusMask(n);
}

void Erase() {
    TargetPowerOn();
    SectorUnprotectMap();
    NorChipErase(20, 10000, 19999);
}

void Protect() {
    TargetPowerOn();
    NorWriteStatusWords(false, 2);
}

void Unprotect() {
    TargetPowerOn();
    NorWriteStatusWords(true, 1);
}
