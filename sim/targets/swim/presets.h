// Chips the SWIM target model can be: program flash from 0x8000, data EEPROM from 0x4000, the
// option bytes at 0x4800, one row per variant (the board description's "target.preset").
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sim::swim {

struct Preset {
    std::string_view name;
    uint32_t flashBytes;
    uint32_t eepromBytes;
    uint16_t blockBytes;  // the unit of fast block programming and block erase
    uint16_t pageBytes;   // the unit of the boot-code write protection (option byte 0x4801)
    uint64_t blockProgramNs, blockEraseNs, byteProgramNs, optionWriteNs;
};

constexpr uint64_t kMsNs = 1'000'000;

constexpr std::array<Preset, 4> kPresets{{
    {.name = "flash8k",
     .flashBytes = 8 << 10,
     .eepromBytes = 640,
     .blockBytes = 64,
     .pageBytes = 64,
     .blockProgramNs = 3 * kMsNs,
     .blockEraseNs = 3 * kMsNs,
     .byteProgramNs = 6 * kMsNs,
     .optionWriteNs = 6 * kMsNs},
    {.name = "flash32k",
     .flashBytes = 32 << 10,
     .eepromBytes = 1024,
     .blockBytes = 128,
     .pageBytes = 512,
     .blockProgramNs = 3 * kMsNs,
     .blockEraseNs = 3 * kMsNs,
     .byteProgramNs = 6 * kMsNs,
     .optionWriteNs = 6 * kMsNs},
    {.name = "flash128k",
     .flashBytes = 128 << 10,
     .eepromBytes = 2048,
     .blockBytes = 128,
     .pageBytes = 512,
     .blockProgramNs = 3 * kMsNs,
     .blockEraseNs = 3 * kMsNs,
     .byteProgramNs = 6 * kMsNs,
     .optionWriteNs = 6 * kMsNs},
    // A part whose block programming outlasts a 4 ms wait.
    {.name = "flash8k-slow",
     .flashBytes = 8 << 10,
     .eepromBytes = 640,
     .blockBytes = 64,
     .pageBytes = 64,
     .blockProgramNs = 5 * kMsNs,
     .blockEraseNs = 5 * kMsNs,
     .byteProgramNs = 6 * kMsNs,
     .optionWriteNs = 6 * kMsNs},
}};

constexpr std::string_view kDefaultPreset = "flash8k";

const Preset* FindPreset(std::string_view name);

}  // namespace sim::swim
