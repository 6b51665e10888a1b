// Erase: the bulk erase with its dummy table write; the variant that keeps the word at 0x8007FE
// reads it first and writes it back after, each on a connection of its own.
#include "cfgword.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "target_power_off.h"

using namespace icsp24;

namespace {

constexpr uint32_t kKeptPage = 0x80, kKeptAddress = 0x7FE;
constexpr uint32_t kTblwtlW0ToW0 = 0xBB0800;     // TBLWTL W0, [W0]
constexpr uint32_t kTblwtlW6ToW7Inc = 0xBB1B86;  // TBLWTL W6, [W7++]

uint16_t ReadKeptWord() {
    IcspOpen();
    ResetR2();
    const uint16_t word = TableWordToVisi(kKeptPage, kKeptAddress, Variant.movW0Tblpag);
    TargetPowerOff();
    return word;
}

void BulkErase() {
    IcspOpen();
    ResetR2();
    IcspSix(MovLit(kNvmBulk, 10));
    IcspSix(kMovW10Nvmcon);
    IcspSix(MovLit(0, 0));
    IcspSix(Variant.movW0Tblpag);
    IcspSix(MovLit(0, 0));
    IcspSix(kTblwtlW0ToW0);
    IcspSix(kNop);
    IcspSix(kNop);
    IcspSix(kBsetWr);
    IcspSix(kNop);
    IcspSix(kNop);
    if (Variant.eraseWaitMs > 0) DelayMs(Variant.eraseWaitMs);
    PollC2(Variant.eraseFailRead, "Erase Error.", Variant.eraseWaitMs);
    TargetPowerOff();
}

void WriteKeptWord(uint16_t word) {
    IcspOpen();
    ResetR2();
    IcspSix(MovLit(kKeptAddress, 7));
    IcspSix(MovLit(kNvmWord, 10));
    IcspSix(kMovW10Nvmcon);
    IcspSix(MovLit(kKeptPage, 0));
    IcspSix(Variant.movW0Tblpag);
    IcspSix(MovLit(word, 6));
    IcspSix(kNop);
    IcspSix(kTblwtlW6ToW7Inc);
    IcspSix(kNop);
    IcspSix(kNop);
    IcspSix(kBsetWr);
    IcspSix(kNop);
    IcspSix(kNop);
    PollC2(Variant.eraseFailRead, "Erase Error.");
    TargetPowerOff();
}

}  // namespace

void Erase() {
    if (!Variant.keepsWord) {
        BulkErase();
        return;
    }
    const uint16_t kept = ReadKeptWord();
    BulkErase();
    WriteKeptWord(kept);
}
