#include <array>
#include <cstdio>

#include "framework/framework.h"
#include "program.h"
#include "spinor.h"

namespace {

uint32_t AreaBegin() {
    return static_cast<uint32_t>(AreaStart[0]);
}
// The area length is the loops' end address.
uint32_t AreaStop() {
    return static_cast<uint32_t>(AreaLength[0]);
}
int AreaTotal() {
    return static_cast<int>(AreaLength[0]);
}
// Status registers 1 (read by 0x05) and 2 (0x35), and the bits of each that the ParamBlock's
// masks let count.
constexpr std::array<uint8_t, 2> kStatusRead{0x05, 0x35};
uint8_t StatusMask(int n) {
    return static_cast<uint8_t>(ParamWords[2 + n]);
}
uint8_t StatusBits(int n) {
    return NorReadRegister(kStatusRead[n]) & StatusMask(n);
}

void ProgramPages(int pageBytes) {
    std::array<uint8_t, kNorBlock> half;
    uint32_t address = AreaBegin();
    const uint32_t end = AreaStop();
    SetBufAddr(address, 0);
    while (address < end) {
        GetBuf(kNorChunk);
        for (int n = 0; n < kNorChunk / pageBytes && address < end; ++n) {
            NorWriteEnable();
            CsLow();
            SpiSendByte(0x12);
            NorSendAddress(address, 4);
            for (int part = 0; part < pageBytes / kNorBlock; ++part) {
                for (uint8_t& b : half) b = GetByte();
                SpiWrite(half.data(), kNorBlock);
            }
            NorProgramWait(address);
            address += static_cast<uint32_t>(pageBytes);
            Progress(static_cast<int>(address), AreaTotal());
        }
    }
}

}  // namespace

void ReadId() {
    if (InitDone == 0) TargetPowerOn();
    CsLow();
    SpiSendByte(0x9F);
    const int maker = SpiXferByte(0xFF);
    const int device = SpiXferByte(0xFF);
    SpiXferByte(0xFF);
    CsHigh();
    DelayUs(10);
    if (maker == IdMaker && device == IdDevice) {
        printf("OK,Read Id \n");
        return;
    }
    printf("Error: read ID error mfg:%x, dev:%x,\n", maker, device);
    FailExit(0, static_cast<int16_t>(maker), static_cast<int16_t>(device));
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
    printf("   \n--- Program ---\n");
    TargetPowerOn();
    ProgramPages(pageBytes);
    CsHigh();
    DelayUs(10);
    printf("   \n--- End Program ---\n");
    TargetPowerOff();
}

void Verify() {
    printf(" \n --- Verify ---\n");
    TargetPowerOn();
    NorArrayReadBegin(AreaBegin(), 3);
    NorVerifyLoop(AreaBegin(), AreaStop(), 0, AreaTotal());
    NorArrayReadEnd();
    constexpr const char* kMismatch[] = {"Configword error.", "Configword Error"};
    for (int n = 0; n < 2; ++n) {
        if (StatusBits(n) != (ConfigBlock[n] & StatusMask(n))) {
            SendText(kMismatch[n]);
            FailExit(0, 0, 0);
        }
    }
}

void BlankCheck() {
    printf(" \n ---blank verify ---\n");
    TargetPowerOn();
    SetBufAddr(AreaBegin(), 0);
    NorArrayReadBegin(AreaBegin(), 3);
    NorBlankCheckLoop(AreaBegin(), AreaStop(), AreaTotal());
    NorArrayReadEnd();
    printf(" \n --- End Blank ---\n");
    TargetPowerOff();
}

void Read() {
    printf("  \n --- read ----\n");
    TargetPowerOn();
    NorArrayReadBegin(AreaBegin(), 3);
    NorReadLoop(AreaBegin(), AreaStop(), 0, AreaTotal());
    NorArrayReadEnd();
    for (int n = 0; n < 2; ++n) ConfigBlock[n] = StatusBits(n);
}

void Erase() {
    TargetPowerOn();
    SectorUnprotectMap();
    NorWriteEnable();
    NorFrame({0xC7});
    NorEraseWait(20, 10000, 19999);
}

void Protect() {
    TargetPowerOn();
    NorStatusWrite({static_cast<uint8_t>(ConfigBlock[0] & StatusMask(0)),
                    static_cast<uint8_t>(ConfigBlock[1] & StatusMask(1))});
}

void Unprotect() {
    TargetPowerOn();
    NorStatusWrite({static_cast<uint8_t>(ConfigBlock[0] & ~StatusMask(0))});
}
