// Program (two instructions at a time through the write latches, the configuration area with
// the image) and Security (the protection word's double word written again).
#include "framework/framework.h"
#include "icsp24_ops.h"
#include "icsp24_words.h"
#include "keyed.h"
#include "plain.h"
#include "target_power_off.h"

using namespace icsp24;
using namespace keyed;

namespace {

constexpr int kBlock = 0x200;
constexpr int kPairBytes = 8;
constexpr PollForm kPoll{.delayMs = 5, .padded = true};
constexpr uint32_t kClrW3 = 0xEB0180;
constexpr uint32_t kTblwtlW0ToW3Inc = 0xBB1980;  // TBLWTL W0, [W3++]
constexpr uint32_t kTblwtlW1ToW3 = 0xBB0981;     // TBLWTL W1, [W3]
constexpr uint32_t kMovW4Nvmadr = 0x883954;
constexpr uint32_t kMovW5Nvmadru = 0x883965;
constexpr int kSecurityWaitMs = 20;

void SelectLatches() {
    ResetR3();
    IcspSix(MovLit(kLatchPage, 12));
    IcspSix(kMovW12Tblpag);
}

uint16_t NextLow() {
    const uint8_t low = GetByte();
    return static_cast<uint16_t>(low | GetByte() << 8);
}

// The next pair of the buffer (pads skipped); the protection word's bits 1 and 0 left set.
Pair NextPair(int at) {
    Pair p;
    p.low0 = NextLow();
    p.upper0 = GetByte();
    GetByte();
    p.low1 = NextLow();
    p.upper1 = GetByte();
    GetByte();
    if (at + 4 == ProtectionWordAt()) p.low1 |= 0x0003;
    return p;
}

}  // namespace

void Program() {
    RequireListedSize();
    IcspOpen();
    DoneBytes = 0;
    SetBufAddr(0, 0);
    SelectLatches();
    uint32_t address = 0;
    while (DoneBytes <= CodeEnd) {
        GetBuf(kBlock);
        for (int pair = 0; pair < kBlock / kPairBytes; ++pair) {
            WritePairStream(NextPair(DoneBytes + kPairBytes * pair), address, false);
            PollNvmcon(kPoll, "Program Error.");
            address += 4;
        }
        Progress(DoneBytes, CodeEnd);
        DoneBytes += kBlock;
    }
    TargetPowerOff();
}

// The protection word is the second instruction of its double word: the pair is written from
// the word before it, which keeps its value (all ones leave flash as it is).
void Security() {
    RequireListedSize();
    IcspOpen();
    const uint32_t address = static_cast<uint32_t>(ProtectionWordAt()) / 2 - 2;
    SelectLatches();
    IcspSix(MovLit(0xFFFF, 0));
    IcspSix(MovLit(0xFF00 | ConfigBlock[11], 1));
    IcspSix(kClrW3);
    IcspSix(kTblwtlW0ToW3Inc);
    IcspSix(kNop);
    IcspSix(kNop);
    IcspSix(kTblwtlW1ToW3);
    IcspSix(kNop);
    IcspSix(kNop);
    IcspSix(MovLit(address, 4));
    IcspSix(MovLit(address >> 16, 5));
    IcspSix(kMovW4Nvmadr);
    IcspSix(kMovW5Nvmadru);
    IcspSix(MovLit(kNvmPair, 10));
    IcspSix(keyed::kMovW10Nvmcon);
    Unlock();
    IcspSix(keyed::kBsetWr);
    DelayMs(kSecurityWaitMs);
    PollNvmcon(kPoll, "Security Error.");
    ResetR3();
    TargetPowerOff();
}
