// Chips the DataFlash model can be: page-buffered serial flash with 264-byte pages (or 256 once
// configured so), 8-page blocks, sector 0 split into 0a (pages 0-7) and 0b, the rest of the
// sectors 256 pages each, one row per density (the board description's "target.preset"). The
// rows follow the chips' published data sheets.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "preset_rows.h"

namespace dataflash {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

struct Preset {
    std::string_view name;
    uint32_t pages;                // main-memory pages (a power of two)
    uint8_t densityCode;           // status register bits 5-2
    std::array<uint8_t, 5> jedec;  // the 0x9F answer, then 0x00
    uint64_t pageProgramNs;        // buffer to page without erase (0x88), tP
    uint64_t pageEraseProgramNs;   // buffer to page with erase (0x83, 0x82), tEP
    uint64_t pageEraseNs;          // 0x81, tPE
    uint64_t blockEraseNs;         // 0x50, tBE
    uint64_t sectorEraseNs;        // 0x7C, tSE
    uint64_t chipEraseNs;          // C7 94 80 9A, tCE
    uint64_t transferNs;           // page to buffer and compare, tXFR
};

constexpr uint32_t kPageBytes = 264;    // the stored page; 256-byte mode uses its first 256
constexpr uint32_t kBlockPages = 8;     // 0x50
constexpr uint32_t kSectorPages = 256;  // sectors 1 and up; 0a is pages 0-7, 0b the rest of 0
constexpr uint32_t kSector0aPages = 8;
constexpr uint32_t kMaxSectors = 16;
constexpr uint32_t kSecurityBytes = 128;  // 64 user bytes, then 64 factory bytes
constexpr uint32_t kSecurityUserBytes = 64;

constexpr std::array<Preset, 2> kPresets{{
    // 4 Mbit: 2048 pages, sectors 0 to 7.
    {.name = "dataflash4m",
     .pages = 2048,
     .densityCode = 0x7,
     .jedec = {0x1F, 0x24, 0x00, 0x01, 0x00},
     .pageProgramNs = 2 * kMs,
     .pageEraseProgramNs = 14 * kMs,
     .pageEraseNs = 13 * kMs,
     .blockEraseNs = 30 * kMs,
     .sectorEraseNs = 700 * kMs,
     .chipEraseNs = 7000 * kMs,
     .transferNs = 200 * kUs},
    // 8 Mbit: 4096 pages, sectors 0 to 15.
    {.name = "dataflash8m",
     .pages = 4096,
     .densityCode = 0x9,
     .jedec = {0x1F, 0x25, 0x00, 0x01, 0x00},
     .pageProgramNs = 2 * kMs,
     .pageEraseProgramNs = 14 * kMs,
     .pageEraseNs = 13 * kMs,
     .blockEraseNs = 30 * kMs,
     .sectorEraseNs = 700 * kMs,
     .chipEraseNs = 14000 * kMs,
     .transferNs = 200 * kUs},
}};
constexpr std::string_view kDefaultPreset = "dataflash4m";

// The preset of that name, or nullptr.
inline const Preset* FindPreset(std::string_view name) {
    return sim::FindRow(kPresets, name);
}

constexpr uint32_t SectorCount(const Preset& p) {
    return p.pages / kSectorPages;
}
constexpr uint32_t ArrayBytes(const Preset& p) {
    return p.pages * kPageBytes;
}

}  // namespace dataflash
