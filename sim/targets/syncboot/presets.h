// Chip rows of the clock-synchronous boot-ROM model: the flash and its erase blocks, where the
// ID code sits in the flash, and the times the chip holds BUSY.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "preset_rows.h"

namespace syncboot {

constexpr uint32_t kPageSize = 256;
constexpr int kIdSize = 7;

struct Block {
    uint32_t start, size;
};

struct Timing {
    uint64_t startupNs;      // from the reset's release to the first byte it takes
    uint64_t busyDelayNs;    // from a byte's last clock edge to BUSY rising
    uint64_t byteBusyNs;     // BUSY after each byte
    uint64_t pageProgramNs;  // BUSY while a page is programmed
    uint64_t lockProgramNs;  // BUSY while a lock bit is programmed
    uint64_t eraseNs;        // BUSY while a block is erased
};

struct Preset {
    std::string_view name;
    uint32_t flashStart, flashEnd;  // [start, end) of the flash, on erase-block bounds
    std::span<const Block> blocks;  // in address order, covering the flash
    std::array<uint32_t, kIdSize> idAddresses;
    bool blankTakesAnyId;  // a chip whose ID bytes are all 0xFF takes any ID code
    Timing timing;
};

inline constexpr std::array<Block, 19> kBlocks1M{{
    {0x0E000, 0x1000},  {0x0F000, 0x1000},  {0x10000, 0x4000},  {0x14000, 0xC000},
    {0x20000, 0x10000}, {0x30000, 0x10000}, {0x40000, 0x10000}, {0x50000, 0x10000},
    {0x60000, 0x10000}, {0x70000, 0x10000}, {0x80000, 0x10000}, {0x90000, 0x10000},
    {0xA0000, 0x10000}, {0xB0000, 0x10000}, {0xC0000, 0x10000}, {0xD0000, 0x10000},
    {0xE0000, 0x8000},  {0xE8000, 0x8000},  {0xF0000, 0x10000},
}};

inline constexpr Timing kTiming{.startupNs = 1'000'000,
                                .busyDelayNs = 50,
                                .byteBusyNs = 2'000,
                                .pageProgramNs = 2'000'000,
                                .lockProgramNs = 10'000'000,
                                .eraseNs = 300'000'000};

inline constexpr std::array<Preset, 2> kPresets{{
    {.name = "flash1m",
     .flashStart = 0x0E000,
     .flashEnd = 0x100000,
     .blocks = kBlocks1M,
     .idAddresses = {0xFFFDF, 0xFFFE3, 0xFFFEB, 0xFFFEF, 0xFFFF3, 0xFFFF7, 0xFFFFB},
     .blankTakesAnyId = true,
     .timing = kTiming},
    // The same chip when a blank one wants the all-0xFF ID code like any other.
    {.name = "flash1m_strictid",
     .flashStart = 0x0E000,
     .flashEnd = 0x100000,
     .blocks = kBlocks1M,
     .idAddresses = {0xFFFDF, 0xFFFE3, 0xFFFEB, 0xFFFEF, 0xFFFF3, 0xFFFF7, 0xFFFFB},
     .blankTakesAnyId = false,
     .timing = kTiming},
}};

// The row of that name, or nullptr.
inline const Preset* FindPreset(std::string_view name) {
    return sim::FindRow(kPresets, name);
}

}  // namespace syncboot
