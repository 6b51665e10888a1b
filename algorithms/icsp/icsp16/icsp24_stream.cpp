#include "icsp24_stream.h"

#include <cstdio>

#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_words.h"

using namespace icsp24;

void ResetR() {
    IcspSix(kGoto200);
    IcspSix(kGoto200);
    IcspSix(kNop);
}

void ResetR2() {
    IcspSix(kNop);
    IcspSix(kGoto200);
    IcspSix(kNop);
}

void Trailer() {
    IcspSix(kGoto200);
    IcspSix(kNop);
}

namespace {

void TableWrite(uint32_t word) {
    IcspSix(word);
    IcspSix(kNop);
    IcspSix(kNop);
}

// The upper bytes of two instructions in one register: the second one's high.
uint32_t Uppers(uint16_t first, uint16_t second) {
    return (second & 0xFFu) << 8 | (first & 0xFFu);
}

}  // namespace

void WriteLatchGroup(const uint16_t h[8]) {
    IcspSix(MovLit(h[0], 0));
    IcspSix(MovLit(Uppers(h[1], h[3]), 1));
    IcspSix(MovLit(h[2], 2));
    IcspSix(MovLit(h[4], 3));
    IcspSix(MovLit(Uppers(h[5], h[7]), 4));
    IcspSix(MovLit(h[6], 5));
    IcspSix(kClrW6);
    IcspSix(kNop);
    for (int pair = 0; pair < 2; ++pair) {
        TableWrite(kTblwtlW6IncToW7);
        TableWrite(kTblwthbW6IncToW7Inc);
        TableWrite(kTblwthbW6IncToPreW7);
        TableWrite(kTblwtlW6IncToW7Inc);
    }
}

uint16_t TableWordToVisi(uint32_t page, uint32_t address, uint32_t movW0Tblpag) {
    IcspSix(MovLit(page, 0));
    IcspSix(movW0Tblpag);
    IcspSix(MovLit(address, 0));
    IcspSix(MovLit(kVisi, 1));
    IcspSix(kNop);
    IcspSix(kTblrdlW0ToW1);
    IcspSix(kNop);
    IcspSix(kNop);
    return IcspRegout();
}

uint16_t ReadDeviceIdWord(uint32_t movW0Tblpag) {
    return TableWordToVisi(0xFF, 0x0000, movW0Tblpag);
}

void FailWr(const char* text) {
    SendText(text);
    FailExit(0, 0, 0);
}

void CheckDeviceId(uint16_t id) {
    if (id != IdDevice) {
        std::printf("Error: read ID error dev:%x,\n", id);
        FailExit(0, 0, static_cast<int16_t>(id));
        return;
    }
    std::printf("OK,Read Id ");
}
