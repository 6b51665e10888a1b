// mcu16_icsp24_cfgword_256k: TBLPAG at 0x54; ParamWords[0] selects the size, and with it one, two
// or three table pages; the last four instructions go to the ConfigBlock and verify as
// configuration words.
#include <array>

#include "cfgword.h"
#include "icsp16_wire.h"

namespace {
constexpr std::array<int, 3> kCodeEnd{0x2AFFF, 0x157FF, 0x557FF};
}  // namespace

const IcspOpenTable IcspTables{.sizeWord = 0,
                               .sizes = kCodeEnd,
                               .vpp = false,
                               .halfBitUs = {},
                               .levelsEveryOpen = false,
                               .pulsedEntry = false};

const CfgwordVariant Variant{
    .movW0Tblpag = 0x8802A0,
    .layouts = {},
    .pollFailRead = 1000,
    .eraseWaitMs = 50,
    .eraseFailRead = 2999,  // 3000 reads of 50 ms each
    .keepsWord = false,
    .configCopyBytes = 16,
    .configPairs = 2,
    // The high byte of configuration word 1's low word only in its bits 15 and 14.
    .lastPairMask = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xC0, 0xFF, 0},
    .securityByte = 13,
    .securityUpperByte = true,
};
