// The main flash (half-pages of 128 bytes, 8 KiB between progress reports for Program, 4 KiB
// blocks otherwise) and the data EEPROM (double words, 512-byte blocks), both erased to 0.
#include "eeprom_flash.h"
#include "framework/framework.h"

namespace {

constexpr uint32_t kHalfPageBytes = 128;
constexpr int kBusyReads = 40000;

FlashArea MainArea(int blockBytes) {
    return CheckedArea({.base = kFlashBase,
                        .start = 0,
                        .end = AreaLength[0],
                        .blockBytes = blockBytes,
                        .bufArea = 0,
                        .blank = kErasedZero});
}

FlashArea EepromArea() {
    return CheckedArea({.base = kEepromBase,
                        .start = 0,
                        .end = AreaLength[1],
                        .blockBytes = 512,
                        .bufArea = 1,
                        .blank = kErasedZero});
}

void OpenForHalfPages() {
    UnlockPecr();
    UnlockProgramMemory();
    SwdMemWrite32(kPecr, kPecrHalfPages);
}

void OpenForDoubleWords() {
    UnlockPecr();
    SwdMemWrite32(kPecr, kPecrEepromDoubleWords);
}

// A unit of consecutive words with auto-increment: TAR and CSW at its first word, the busy
// poll after its last.
template <uint32_t kUnitBytes>
void WriteUnitWord(uint32_t addr, uint32_t word) {
    if (addr % kUnitBytes == 0) {
        SwdApWrite(kApTar, addr);
        SwdApWrite(kApCsw, kCswBlock);
    }
    SwdApWrite(kApDrw, word);
    if (addr % kUnitBytes == kUnitBytes - 4) WaitNotBusy();
}

}  // namespace

void WaitNotBusy() {
    SwdApWrite(kApTar, kFlashSr);
    SwdApWrite(kApCsw, kCswSingle);
    SwdApRead(kApDrw);  // the posted value of an earlier read
    for (int i = 0; i < kBusyReads; ++i) {
        if (!(SwdApRead(kApDrw) & 1)) return;
        if (SwdLinkFailed) return;
    }
    FailExit(1, 1, 1);
}

void Program() {
    ProgramArea(MainArea(8192), {.open = OpenForHalfPages,
                                 .writeWord = WriteUnitWord<kHalfPageBytes>,
                                 .idleClocks = false});
}

void Read() {
    ReadArea(MainArea(4096));
    Opt_Read();
}

void Verify() {
    VerifyArea(MainArea(4096));
}

void BlankCk() {
    BlankArea(MainArea(4096));
}

void EE_Prog() {
    ProgramArea(EepromArea(),
                {.open = OpenForDoubleWords, .writeWord = WriteUnitWord<8>, .idleClocks = false});
}

void EE_Read() {
    ReadArea(EepromArea());
}

void EE_Ver() {
    VerifyArea(EepromArea());
}

void EE_Blank() {
    BlankArea(EepromArea());
}
