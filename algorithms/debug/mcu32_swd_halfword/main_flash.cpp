// Program in 4 KiB blocks of half-words; Read, Verify and BlankCheck in 1 KiB blocks.
#include "framework/framework.h"
#include "halfword.h"

namespace {

FlashArea MainArea(int blockBytes) {
    return CheckedArea({.base = kFlashBase,
                        .start = 0,
                        .end = AreaLength[0],
                        .blockBytes = blockBytes,
                        .bufArea = 0});
}

// The keys without a busy poll, programming on with a 32-bit write, then 16-bit accesses.
void OpenForHalfwords() {
    SwdMemWrite32(kFlashKeyr, 0x45670123);
    SwdMemWrite32(kFlashKeyr, 0xCDEF89AB);
    SwdApWrite(kApTar, kFlashCr);
    SwdApWrite(kApCsw, kCswSingle);
    SwdApWrite(kApDrw, kCrProgram);
    SwdApWrite(kApCsw, kCswHalfword);
}

// The word's two half-words, each in its lane with the other lane all ones. The bus stalls
// while the previous half-word is programmed, which the engine's retry budget covers.
void WriteHalfwords(uint32_t addr, uint32_t word) {
    SwdMemWrite(addr, word | 0xFFFF0000);
    SwdMemWrite(addr + 2, word | 0x0000FFFF);
}

}  // namespace

void Program() {
    ProgramArea(MainArea(4096), {.open = OpenForHalfwords, .writeWord = WriteHalfwords});
}

void Read() {
    ReadArea(MainArea(1024));
}

void Verify() {
    VerifyArea(MainArea(1024));
}

void BlankCheck() {
    BlankArea(MainArea(1024));
}
