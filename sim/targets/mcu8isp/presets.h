// Chips the 8051 serial-programming model can be: flash microcontrollers programmed over SPI
// while their reset is held high, with code flash in 64-byte pages, data EEPROM in 32-byte
// pages, four user fuses, three lock bits and a 64-byte user signature, one row per part (the
// board description's "target.preset"). The rows follow the parts' published data sheets.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "preset_rows.h"

namespace mcu8isp {

constexpr uint64_t kMs = 1'000'000;

struct Preset {
    std::string_view name;
    uint32_t codeBytes;
    uint32_t eepromBytes;
    std::array<uint8_t, 3> signature;  // the signature bytes at 0x30, 0x31 and 0x32
    uint8_t enableEcho;                // the fourth byte out of the programming-enable frame
    bool eraseClearsUserSignature;     // chip erase clears the user-signature row too
    uint64_t pageWriteNs;              // a code or EEPROM page, a user-signature byte
    uint64_t chipEraseNs;
    uint64_t fuseWriteNs;
    uint64_t lockWriteNs;
};

constexpr uint32_t kCodePage = 64, kEepromPage = 32, kUserSignatureBytes = 64;

constexpr std::array<Preset, 1> kPresets{{
    {.name = "mcu8-12k",
     .codeBytes = 12 * 1024,
     .eepromBytes = 2 * 1024,
     .signature = {0x1E, 0x73, 0xFF},
     .enableEcho = 0x69,
     .eraseClearsUserSignature = true,
     .pageWriteNs = 4 * kMs,
     .chipEraseNs = 16 * kMs,
     .fuseWriteNs = 4 * kMs,
     .lockWriteNs = 8 * kMs},
}};
constexpr std::string_view kDefaultPreset = "mcu8-12k";

// The preset of that name, or nullptr.
inline const Preset* FindPreset(std::string_view name) {
    return sim::FindRow(kPresets, name);
}

}  // namespace mcu8isp
