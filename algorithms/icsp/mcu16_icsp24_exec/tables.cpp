// mcu16_icsp24_exec's operation table and its tables for the wire layer: sizes 1, 3, 5 and 6
// (used only as ReadExcutive's progress total), the half period by SpeedClass 0, 1 and 2, the
// supply levels at every open and the pulsed entry.
#include <array>

#include "exec.h"
#include "framework/driver.h"
#include "icsp16_wire.h"
#include "icsp24_ops.h"

int DoneBytes = 0;

namespace {
constexpr std::array<int, 7> kCodeEnd{-1, 0xAFFF, -1, 0x15FFF, -1, 0x2AFFF, 0x55FFF};
constexpr std::array<uint8_t, 3> kHalfBitUs{0, 1, 5};
}  // namespace

const IcspOpenTable IcspTables{.sizeWord = 2,
                               .sizes = kCodeEnd,
                               .vpp = false,
                               .halfBitUs = kHalfBitUs,
                               .levelsEveryOpen = true,
                               .pulsedEntry = true};

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"ReadId", ReadId},
    {"Program", Program},
    {"Read", Read},
    {"Verify", Verify},
    {"BlankCheck", BlankCheck},
    {"Erase", Erase},
    {"Security", Security},
    {"ProgExcutive", ProgExcutive},
    {"ReadExcutive", ReadExcutive},
    {"$", nullptr},
};
