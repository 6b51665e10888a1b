// mcu16_icsp24_plain's tables for the wire layer (sizes 1, 3, 5 and 6; the half period by
// SpeedClass 0, 1 and 2), ReadId and the size check.
#include <array>
#include <cstdio>

#include "framework/framework.h"
#include "icsp24_ops.h"
#include "icsp24_stream.h"
#include "keyed.h"
#include "plain.h"
#include "target_power_off.h"

int DoneBytes = 0;

namespace {
constexpr std::array<int, 7> kCodeEnd{-1, 0xAFFF, -1, 0x15FFF, -1, 0x2AFFF, 0x55FFF};
constexpr std::array<uint8_t, 3> kHalfBitUs{1, 5, 10};
}  // namespace

const IcspOpenTable IcspTables{.sizeWord = 2,
                               .sizes = kCodeEnd,
                               .vpp = false,
                               .halfBitUs = kHalfBitUs,
                               .levelsEveryOpen = false,
                               .pulsedEntry = false};

void RequireListedSize() {
    if (IcspSizeListed()) return;
    char text[40];
    std::snprintf(text, sizeof text, "Size index %d not supported", ParamWords[2]);
    FatalExit(text);
}

void ReadId() {
    IcspOpen();
    const uint16_t id = keyed::ReadIdWord();
    TargetPowerOff();
    CheckDeviceId(id);
}
