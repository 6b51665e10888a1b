// Chip rows of the single-wire boot-ROM model: the flash layout, the silicon signature, the rate
// each speed byte of the rate-set command selects, and the times the ROM takes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "preset_rows.h"

namespace uart1w {

constexpr uint32_t kBlockSize = 1024;
constexpr uint32_t kDataFlashStart = 0xF1000, kDataFlashSize = 0x1000;
constexpr double kEntryRate = 115200;  // the rate of the mode-entry byte and all up to 0x9A
constexpr int kSignatureSize = 22;

struct Timing {
    uint64_t replyNs;         // the wait before every reply frame
    uint64_t programFrameNs;  // programming one 256-byte data frame
    uint64_t verifyFrameNs;   // comparing one data frame
    uint64_t blankBlockNs;    // blank-checking one block
    uint64_t eraseBlockNs;    // erasing one block
    uint64_t securityNs;      // writing the security flags
};

struct Preset {
    std::string_view name;
    uint32_t codeSize;  // code flash from address 0, in whole blocks
    uint8_t maker, device;
    std::string_view deviceName;  // the signature's ten name characters
    std::array<double, 4> rates;  // by speed byte 0x00 to 0x03
    Timing timing;
};

constexpr Timing kTiming{.replyNs = 60'000,
                         .programFrameNs = 1'800'000,
                         .verifyFrameNs = 150'000,
                         .blankBlockNs = 200'000,
                         .eraseBlockNs = 5'000'000,
                         .securityNs = 10'000'000};
constexpr std::array<double, 4> kRates{115200, 250000, 500000, 1000000};

constexpr std::array<Preset, 3> kPresets{{
    {.name = "code64k",
     .codeSize = 64 * 1024,
     .maker = 0x10,
     .device = 0x7F,
     .deviceName = "SW16-64K  ",
     .rates = kRates,
     .timing = kTiming},
    {.name = "code32k",
     .codeSize = 32 * 1024,
     .maker = 0x10,
     .device = 0x7E,
     .deviceName = "SW16-32K  ",
     .rates = kRates,
     .timing = kTiming},
    {.name = "code384k",
     .codeSize = 384 * 1024,
     .maker = 0x10,
     .device = 0x84,
     .deviceName = "SW16-384K ",
     .rates = kRates,
     .timing = kTiming},
}};

// The row of that name, or nullptr.
inline const Preset* FindPreset(std::string_view name) {
    return sim::FindRow(kPresets, name);
}

}  // namespace uart1w
