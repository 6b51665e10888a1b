// A program on the timed form of the 16-bit ICSP wire layer, for its tests: "ReadId" reads the
// device ID word of a configuration-register chip and prints it with the half period in use;
// "Twice" opens two connections in one process.
#include <array>
#include <cstdio>

#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "target_power_off.h"

using namespace icsp24;

namespace {

constexpr std::array<int, 1> kCodeEnd{0x1FFF};
constexpr std::array<uint8_t, 3> kHalfBitUs{1, 4, 9};

void ReadId() {
    IcspOpen();
    ResetR();
    const uint16_t id = ReadDeviceIdWord(kMovW0Tblpag32);
    TargetPowerOff();
    std::printf("HalfBitUs=%d ID=%04X\n", HalfBitUs, id);
}

void Twice() {
    IcspOpen();
    TargetPowerOff();
    IcspOpen();
    TargetPowerOff();
}

}  // namespace

const IcspOpenTable IcspTables{.sizeWord = 0,
                               .sizes = kCodeEnd,
                               .vpp = false,
                               .halfBitUs = kHalfBitUs,
                               .levelsEveryOpen = false,
                               .pulsedEntry = false};

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"ReadId", ReadId},
    {"Twice", Twice},
    {"$", nullptr},
};
