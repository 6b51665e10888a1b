#include "icsp24_stream.h"

#include <cstdio>
#include <initializer_list>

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

uint16_t TableWordToVisi(uint32_t page, uint32_t address, uint32_t movW0Tblpag, uint32_t visi,
                         int nops) {
    IcspSix(MovLit(page, 0));
    IcspSix(movW0Tblpag);
    IcspSix(MovLit(address, 0));
    IcspSix(MovLit(visi, 1));
    IcspSix(kNop);
    IcspSix(kTblrdlW0ToW1);
    for (int i = 0; i < nops; ++i) IcspSix(kNop);
    return IcspRegout();
}

InstructionGroup ReadGroup(uint32_t movW0ToVisi) {
    IcspSix(kClrW7);
    IcspSix(kNop);
    for (uint32_t word :
         {kTblrdlW6ToW7Inc, kTblrdhbW6IncToW7Inc, kTblrdhbPreW6ToW7Inc, kTblrdlW6IncToW7Inc,
          kTblrdlW6ToW7Inc, kTblrdhbW6IncToW7Inc, kTblrdhbPreW6ToW7Inc, kTblrdlW6IncToW7}) {
        IcspSix(word);
        IcspSix(kNop);
        IcspSix(kNop);
    }
    std::array<uint16_t, 6> w;
    for (uint32_t n = 0; n < w.size(); ++n) {
        IcspSix(movW0ToVisi + n);
        IcspSix(kNop);
        w[n] = IcspRegout();
        IcspSix(kNop);
    }
    Trailer();
    // W0..W5: low word 0, upper bytes 1:0, low word 1, low word 2, upper bytes 3:2, low word 3.
    const uint16_t low[4] = {w[0], w[2], w[3], w[5]};
    const uint8_t upper[4] = {static_cast<uint8_t>(w[1]), static_cast<uint8_t>(w[1] >> 8),
                              static_cast<uint8_t>(w[4]), static_cast<uint8_t>(w[4] >> 8)};
    InstructionGroup g;
    for (int i = 0; i < 4; ++i) {
        g[i] = {static_cast<uint8_t>(low[i]), static_cast<uint8_t>(low[i] >> 8), upper[i]};
    }
    return g;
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
