// mcu16_icsp24_cfgreg: ParamWords[0] selects two table pages (size index 5) or three (size
// index 6); the third page's rows start with NOP, GOTO, NOP and wait 5 ms before each poll read.
#include <array>

#include "cfgreg.h"

namespace {
constexpr std::array<PagePart, 2> kTwoPages{{
    {.start = 0x00000, .page = 0, .block = 0x10000, .startR2 = false, .pollDelayMs = 0},
    {.start = 0x20000, .page = 1, .block = 0x1000, .startR2 = false, .pollDelayMs = 0},
}};
constexpr std::array<PagePart, 3> kThreePages{{
    {.start = 0x00000, .page = 0, .block = 0x10000, .startR2 = false, .pollDelayMs = 0},
    {.start = 0x20000, .page = 1, .block = 0x10000, .startR2 = false, .pollDelayMs = 0},
    {.start = 0x40000, .page = 2, .block = 0x800, .startR2 = true, .pollDelayMs = 5},
}};
constexpr std::array<int, 1> kTwoPageSizes{5};
constexpr std::array<int, 1> kThreePageSizes{6};
constexpr std::array<PageLayout, 2> kLayouts{{
    {.parts = kTwoPages, .sizes = kTwoPageSizes},
    {.parts = kThreePages, .sizes = kThreePageSizes},
}};
}  // namespace

const CfgregVariant Variant{.layouts = kLayouts,
                            .layoutWord = true,
                            .configRegisters = 19,
                            .securityRegister1FromBlock = false,
                            .lcdId = false};
