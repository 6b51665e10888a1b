// The C2 devices the model can be, as a table selected by the board description
// ("target.preset"): identification, the flash and its lock byte, the FPI data register's
// address, and the times the device takes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "preset_rows.h"

namespace sim::c2 {

struct C2Preset {
    std::string_view name;
    uint8_t deviceId, revisionId;
    uint8_t fpdat;        // the FPI data register's C2 address
    uint32_t flashBytes;  // from address 0
    uint32_t pageBytes;   // the lock's unit
    uint32_t lockByte;    // the lock byte's address, in the last page
    int waitStrobes;      // WAIT strobes that show 0 before a data frame completes
    uint64_t fpiByteNs;   // the FPI takes an FPDAT byte, or puts the next byte read, this late
    uint64_t byteProgramNs;
    uint64_t deviceEraseNs;
    uint64_t fpiStartNs;  // from the programming key to the FPI's first byte
};

constexpr C2Preset kC2Device16k{.name = "c2-16k",
                                .deviceId = 0x0A,
                                .revisionId = 0x01,
                                .fpdat = 0xB4,
                                .flashBytes = 0x3E00,
                                .pageBytes = 512,
                                .lockByte = 0x3DFF,
                                .waitStrobes = 2,
                                .fpiByteNs = 1000,
                                .byteProgramNs = 40000,
                                .deviceEraseNs = 30000000,
                                .fpiStartNs = 20000000};

// The device with its device erase taking 800 ms: longer than the 500 ms the program waits
// after the last arming byte.
constexpr C2Preset SlowErase(C2Preset p) {
    p.name = "c2-16k-slow-erase";
    p.deviceEraseNs = 800000000;
    return p;
}

constexpr std::array<C2Preset, 2> kPresets{kC2Device16k, SlowErase(kC2Device16k)};

constexpr std::string_view kDefaultPreset = "c2-16k";

inline const C2Preset* FindPreset(std::string_view name) {
    return sim::FindRow(kPresets, name);
}

}  // namespace sim::c2
