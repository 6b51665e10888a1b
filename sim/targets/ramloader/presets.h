// Chip rows of the model of a boot ROM that takes a RAM loader: the ROM's synchronisation
// answer and download rules, the flash the loader works on, the rates and the times.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "preset_rows.h"

namespace ramloader {

constexpr uint32_t kBlockSize = 512;

struct Timing {
    uint64_t replyNs;         // the wait before each answer
    uint64_t blockProgramNs;  // programming one block
    uint64_t blankCheckNs;    // blank-checking the whole flash
    uint64_t eraseNs;         // erasing the whole flash
};

struct Preset {
    std::string_view name;
    uint8_t syncAnswer;  // the ROM's answer to 0x18
    double romRate;      // the ROM's rate, and the loader's until it is told another
    uint32_t loadAddress;
    uint16_t loaderSize;
    // The loader this chip runs: a download whose image starts otherwise is taken (its sum is
    // answered) but runs off into nothing.
    std::string_view loaderTag;
    double loaderRate;  // after the loader's rate command 0x40 with four zero bytes
    uint32_t flashStart, flashSize;
    // The security byte: with bits 7 to 1 programmed (0x01 as written over an erased byte, or
    // 0x00) it protects the flash from reads from the next power-up on.
    uint32_t securityAddress;
    Timing timing;
};

constexpr std::array<Preset, 1> kPresets{{
    {.name = "flash64k",
     .syncAnswer = 0x11,
     .romRate = 4800,
     .loadAddress = 0x000190,
     .loaderSize = 920,
     .loaderTag = "RAMLOADER16 v1",
     .loaderRate = 38400,
     .flashStart = 0xFF0000,
     .flashSize = 0x10000,
     .securityAddress = 0xFF0001,
     .timing = {.replyNs = 50'000,
                .blockProgramNs = 4'000'000,
                .blankCheckNs = 30'000'000,
                .eraseNs = 2'500'000'000}},
}};

// The row of that name, or nullptr.
inline const Preset* FindPreset(std::string_view name) {
    return sim::FindRow(kPresets, name);
}

}  // namespace ramloader
