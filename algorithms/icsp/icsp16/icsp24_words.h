// The 24-bit instruction words the 16-bit programs send with SIX, as the chips' programming
// sequences give them.
#pragma once

#include <cstdint>

namespace icsp24 {

constexpr uint32_t kNop = 0x000000;
// GOTO 0x200; its second word is the SIX after it.
constexpr uint32_t kGoto200 = 0x040200;

// MOV #lit, Wn.
constexpr uint32_t MovLit(uint32_t lit, uint32_t w) {
    return 0x200000 + ((lit & 0xFFFF) << 4) + w;
}
constexpr uint32_t kMovW10Nvmcon = 0x883B0A;  // MOV W10, NVMCON
constexpr uint32_t kMovNvmconW0 = 0x803B00;   // MOV NVMCON, W0
constexpr uint32_t kMovNvmconW2 = 0x803B02;   // MOV NVMCON, W2
// MOV Wn, VISI.
constexpr uint32_t MovToVisi(uint32_t w) {
    return 0x883C20 + w;
}
constexpr uint32_t kMovW0Tblpag32 = 0x880190;  // MOV W0, TBLPAG with TBLPAG at 0x32
constexpr uint32_t kMovW0Tblpag54 = 0x8802A0;  // MOV W0, TBLPAG with TBLPAG at 0x54
constexpr uint32_t kBsetWr = 0xA8E761;         // BSET NVMCON, #15: start the write or erase
constexpr uint32_t kClrW6 = 0xEB0300;
constexpr uint32_t kClrW7 = 0xEB0380;

// NVMCON operations, written together with the write enable.
constexpr uint32_t kNvmConfig = 0x4000;  // one configuration register
constexpr uint32_t kNvmRow = 0x4001;     // a row of 64 instructions
constexpr uint32_t kNvmWord = 0x4003;    // one instruction word
constexpr uint32_t kNvmBulk = 0x404F;    // all of program memory

constexpr uint32_t kVisi = 0x784;  // data address of VISI

// Table reads and writes (W6 the source pointer, W7 the destination one, unless named).
constexpr uint32_t kTblrdlW0ToW1 = 0xBA0890;         // TBLRDL [W0], [W1]
constexpr uint32_t kTblrdlW6ToW7 = 0xBA0B96;         // TBLRDL [W6], [W7]
constexpr uint32_t kTblrdlW6ToW7Inc = 0xBA1B96;      // TBLRDL [W6], [W7++]
constexpr uint32_t kTblrdlW6IncToW7 = 0xBA0BB6;      // TBLRDL [W6++], [W7]
constexpr uint32_t kTblrdlW6IncToW7Inc = 0xBA1BB6;   // TBLRDL [W6++], [W7++]
constexpr uint32_t kTblrdhbW6IncToW7Inc = 0xBADBB6;  // TBLRDH.B [W6++], [W7++]
constexpr uint32_t kTblrdhbPreW6ToW7Inc = 0xBADBD6;  // TBLRDH.B [++W6], [W7++]
constexpr uint32_t kTblrdhbPreW6ToW7Dec = 0xBAD3D6;  // TBLRDH.B [++W6], [W7--]
constexpr uint32_t kTblwtlW6IncToW7 = 0xBB0BB6;      // TBLWTL [W6++], [W7]
constexpr uint32_t kTblwthbW6IncToW7Inc = 0xBBDBB6;  // TBLWTH.B [W6++], [W7++]
constexpr uint32_t kTblwthbW6IncToPreW7 = 0xBBEBB6;  // TBLWTH.B [W6++], [++W7]
constexpr uint32_t kTblwtlW6IncToW7Inc = 0xBB1BB6;   // TBLWTL [W6++], [W7++]

}  // namespace icsp24
