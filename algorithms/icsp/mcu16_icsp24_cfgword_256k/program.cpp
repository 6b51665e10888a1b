// Program: rows of 64 instructions in blocks of 0x200 bytes, configuration words included; the
// low word of configuration word 1 always goes with the code-protect and write-protect bits set.
#include "cfgword.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "target_power_off.h"

using namespace icsp24;

namespace {

constexpr int kBlock = 0x200;
constexpr int kRowsPerBlock = 2;
constexpr uint32_t kRowAddresses = 0x80;
constexpr uint16_t kWord1Unprotected = 0x3000;

// The next buffer half-word, with the protection bits of configuration word 1 kept off.
uint16_t NextHalf() {
    uint16_t half = GetHalf();
    if (DoneBytes == CodeEnd - 3) half |= kWord1Unprotected;
    DoneBytes += 2;
    return half;
}

void WriteRow(uint32_t page, uint32_t address) {
    IcspSix(MovLit(page, 0));
    IcspSix(Variant.movW0Tblpag);
    IcspSix(MovLit(address, 7));
    for (int group = 0; group < 16; ++group) {
        uint16_t h[8];
        for (uint16_t& half : h) half = NextHalf();
        WriteLatchGroup(h);
    }
    IcspSix(kBsetWr);
    IcspSix(kNop);
    IcspSix(kNop);
    PollC2(Variant.pollFailRead, "Program Error.");
    Trailer();
}

}  // namespace

void Program() {
    if (!DataWalk()) return;
    IcspOpen();
    for (int i = 0; i < PartCount(); ++i) {
        const PagePart part = Part(i);
        SetBufAddr(part.start, 0);
        DoneBytes = part.start;
        ResetR2();
        IcspSix(MovLit(kNvmRow, 10));
        IcspSix(kMovW10Nvmcon);
        uint32_t address = 0;
        while (DoneBytes <= part.last) {
            Progress(DoneBytes, CodeEnd);
            GetBuf(kBlock);
            for (int row = 0; row < kRowsPerBlock; ++row) {
                WriteRow(part.page, address);
                address += kRowAddresses;
            }
        }
    }
    TargetPowerOff();
}
