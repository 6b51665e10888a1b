// mcu16_icsp24_cfgreg_lite: program memory in table page 0 only (size indexes 0 to 4), one part
// in blocks of 0x200 whose rows start with NOP, GOTO, NOP (TBLPAG of a row is its address >> 16,
// which is 0 inside the page); registers 0 to 10 read back; Security takes register 1 from the
// ConfigBlock; ReadId shows the ID on the LCD.
#include <array>

#include "cfgreg.h"

namespace {
constexpr std::array<PagePart, 1> kPageZero{{
    {.start = 0, .page = 0, .block = 0x200, .startR2 = true, .pollDelayMs = 0},
}};
constexpr std::array<int, 5> kPageZeroSizes{0, 1, 2, 3, 4};
constexpr std::array<PageLayout, 1> kLayouts{{{.parts = kPageZero, .sizes = kPageZeroSizes}}};
}  // namespace

const CfgregVariant Variant{.layouts = kLayouts,
                            .layoutWord = false,
                            .configRegisters = 11,
                            .securityRegister1FromBlock = true,
                            .lcdId = true};
