// mcu16_icsp24_cfgword_128k: TBLPAG at 0x32; ParamWords[1] selects one of six sizes and
// ParamWords[0] the layout (one table page for sizes 0 to 4, two for size 5); VPP is switched on
// 10 ms after VCC; Erase keeps the word at 0x8007FE; the last two instructions go to the
// ConfigBlock; Verify leaves out the high byte and the upper byte of configuration word 1.
#include <array>

#include "cfgword.h"
#include "icsp16_wire.h"

namespace {
constexpr std::array<int, 6> kCodeEnd{0x57FF, 0xAFFF, 0x107FF, 0x157FF, 0x1FFFF, 0x2AFFF};
constexpr std::array<int, 5> kOnePage{0, 1, 2, 3, 4};
constexpr std::array<int, 1> kTwoPages{5};
constexpr std::array<std::span<const int>, 2> kLayouts{kOnePage, kTwoPages};
}  // namespace

const IcspOpenTable IcspTables{.sizeWord = 1,
                               .sizes = kCodeEnd,
                               .vpp = true,
                               .halfBitUs = {},
                               .levelsEveryOpen = false,
                               .pulsedEntry = false};

const CfgwordVariant Variant{
    .movW0Tblpag = 0x880190,
    .layouts = kLayouts,
    .pollFailRead = 2000,
    .eraseWaitMs = 0,
    .eraseFailRead = 2000,
    .keepsWord = true,
    .configCopyBytes = 8,
    .configPairs = 0,
    .lastPairMask = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0},
    .securityByte = 5,
    .securityUpperByte = false,
};
