// Read, Verify and BlankCheck: instruction pairs read by table reads straight into VISI.
#include <array>

#include "cfgword.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_words.h"
#include "target_power_off.h"

using namespace icsp24;

namespace {

constexpr int kBlock = 0x200;
constexpr int kPairBytes = 8;  // two instructions of 4 buffer bytes

// One pair as the buffer holds it: low word, upper byte and a zero pad for each instruction.
using Pair = std::array<uint8_t, kPairBytes>;

uint16_t ReadVisi() {
    const uint16_t value = IcspRegout();
    IcspSix(kNop);
    return value;
}

void TableRead(uint32_t word) {
    IcspSix(word);
    IcspSix(kNop);
    IcspSix(kNop);
}

// The pair at W6 (W7 points at VISI); W6 ends at the next pair.
Pair ReadPair() {
    TableRead(kTblrdlW6ToW7);
    const uint16_t low0 = ReadVisi();
    TableRead(kTblrdhbW6IncToW7Inc);
    TableRead(kTblrdhbPreW6ToW7Dec);
    const uint16_t uppers = ReadVisi();
    TableRead(kTblrdlW6IncToW7);
    const uint16_t low1 = ReadVisi();
    IcspSix(kGoto200);
    IcspSix(kNop);
    return {static_cast<uint8_t>(low0),        static_cast<uint8_t>(low0 >> 8),
            static_cast<uint8_t>(uppers),      0,
            static_cast<uint8_t>(low1),        static_cast<uint8_t>(low1 >> 8),
            static_cast<uint8_t>(uppers >> 8), 0};
}

void OpenPart(const PagePart& part) {
    SetBufAddr(part.start, 0);
    DoneBytes = part.start;
    IcspSix(kGoto200);
    IcspSix(kNop);
    IcspSix(MovLit(kVisi, 7));
    IcspSix(kNop);
    IcspSix(MovLit(part.page, 0));
    IcspSix(Variant.movW0Tblpag);
    IcspSix(MovLit(0, 6));
}

// Every pair of every part, block by block: before(a block starts), pair(its bytes).
template <typename BlockStart, typename EachPair>
void WalkPairs(BlockStart blockStart, EachPair eachPair) {
    for (int i = 0; i < PartCount(); ++i) {
        const PagePart part = Part(i);
        OpenPart(part);
        while (DoneBytes <= part.last) {
            Progress(DoneBytes, CodeEnd);
            blockStart();
            for (int n = 0; n < kBlock / kPairBytes; ++n) {
                eachPair(ReadPair());
                DoneBytes += kPairBytes;
            }
        }
    }
}

bool LastPair() {
    return DoneBytes == CodeEnd - 7;
}

}  // namespace

void Read() {
    if (!DataWalk()) return;
    IcspOpen();
    const int configFrom = CodeEnd + 1 - Variant.configCopyBytes;
    int blockBytes = 0;
    WalkPairs([] {},
              [&](const Pair& pair) {
                  for (size_t b = 0; b < pair.size(); ++b) {
                      PutByte(pair[b]);
                      if (DoneBytes >= configFrom)
                          ConfigBlock[DoneBytes - configFrom + b] = pair[b];
                  }
                  blockBytes += kPairBytes;
                  if (blockBytes == kBlock) {
                      PutBuf(kBlock);
                      blockBytes = 0;
                  }
              });
    SendUserBlock();
    TargetPowerOff();
}

void Verify() {
    if (!DataWalk()) return;
    IcspOpen();
    const int configFrom = CodeEnd + 1 - Variant.configPairs * kPairBytes;
    WalkPairs(
        [] { GetBuf(kBlock); },
        [&](const Pair& chip) {
            Pair want;
            for (uint8_t& b : want) b = GetByte();
            const char* text =
                DoneBytes >= configFrom ? "ConfigWord Error." : "VerifyCodeMemory Error";
            for (size_t b = 0; b < chip.size(); ++b) {
                const uint8_t mask = LastPair() ? Variant.lastPairMask[b] : b % 4 == 3 ? 0 : 0xFF;
                if ((chip[b] ^ want[b]) & mask) {
                    SendText(text);
                    FailExit(DoneBytes, chip[b], want[b]);
                }
            }
        });
    TargetPowerOff();
}

void BlankCheck() {
    if (!DataWalk()) return;
    IcspOpen();
    WalkPairs([] {},
              [](const Pair& chip) {
                  if (LastPair()) return;  // configuration words 2 and 1
                  for (size_t b = 0; b < chip.size(); ++b) {
                      if (b % 4 == 3 || chip[b] == 0xFF) continue;
                      SendText("BlankCheckCodeMemory Error");
                      FailExit(DoneBytes, chip[b], 0xFF);
                  }
              });
    TargetPowerOff();
}
