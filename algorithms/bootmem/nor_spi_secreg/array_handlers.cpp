// The array operations, by the program's variant.
#include <cstdio>

#include "framework/framework.h"
#include "secreg.h"
#include "spinor_ops.h"

namespace {

uint8_t Sr1Mask() {
    return Variant.statusInWord3 ? NorWordMask(3) : NorWordMask(2);
}
bool HasSr2() {
    return !Variant.statusInWord3 && ParamWords[1] == 1;
}

void ReadIdMakerUnusedDevice() {
    uint8_t id[3];
    NorIdFrame({0x9F}, id, 3);
    NorCheckId(id[0], id[2]);
}

void ReadIdMakerOnly() {
    uint8_t maker;
    NorIdFrame({0xAB, 0x00, 0x00, 0x00}, &maker, 1);
    if (maker == IdMaker) {
        printf("OK,Read Id \n");
        return;
    }
    printf("Error: read ID error mfg:%x,\n", maker);
    FailExit(0, maker, 0);
}

// Protect (clear false) and Unprotect (clear true): the masked ConfigBlock bits, or all but
// them.
void WriteStatus(bool clear) {
    const auto bits = [clear](uint8_t value, uint8_t mask) {
        return static_cast<uint8_t>(clear ? value & ~mask : value & mask);
    };
    if (Variant.statusInWord3) {
        TargetPowerOn();
        NorStatusWrite({bits(ConfigBlock[0], NorWordMask(3))});
        return;
    }
    const uint8_t mask2 = Variant.sr2MaskInWord3 ? NorWordMask(3) : ParamBytes[1];
    switch (ParamWords[1]) {
        case 0:
            TargetPowerOn();
            NorStatusWrite({bits(ConfigBlock[0], NorWordMask(2))});
            break;
        case 1:
            TargetPowerOn();
            NorStatusWrite({bits(ConfigBlock[0], NorWordMask(2)), bits(ConfigBlock[1], mask2)});
            break;
        default:
            break;
    }
}

}  // namespace

void TargetPowerOn() {
    NorPowerOn(Variant.power);
}

void ReadId() {
    const int form = Variant.idForms ? ParamWords[0] : 0;
    if (form < 0 || form > 2) return;
    if (InitDone == 0) TargetPowerOn();
    switch (form) {
        case 0:
            ReadIdMakerUnusedDevice();
            break;
        case 1:
            NorReadId16();
            break;
        default:
            ReadIdMakerOnly();
            break;
    }
}

void Program() {
    NorProgramArea0(0x02, 3);
    if (!Variant.keepsPower) TargetPowerOff();
}

void Verify() {
    printf(" \n --- Verify ---\n");
    NorPassArea0(NorPass::kVerify);
    NorCheckRegister(0x05, Sr1Mask(), ConfigBlock[0], "Configword Error");
    if (HasSr2()) NorCheckRegister(0x35, NorWordMask(3), ConfigBlock[1], "Configword Error");
}

void BlankCheck() {
    NorBlankCheckArea0();
    if (!Variant.keepsPower) TargetPowerOff();
}

void Read() {
    printf("  \n --- read ----\n");
    NorPassArea0(NorPass::kRead);
    printf("  \n--- End Read ---\n");
    ConfigBlock[0] = NorReadRegister(0x05) & Sr1Mask();
    if (HasSr2()) ConfigBlock[1] = NorReadRegister(0x35) & NorWordMask(3);
    if (Variant.keepsPower) return;
    SendUserBlock();
    TargetPowerOff();
}

void Erase() {
    TargetPowerOn();
    if (Variant.quickErasePoll) {
        NorChipErase(20, 10000, 19999);
    } else {
        NorChipErase(1, 200000, 199999);
    }
}

void Protect() {
    WriteStatus(false);
}

void Unprotect() {
    WriteStatus(true);
}
