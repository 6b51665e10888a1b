// The Cortex-M chips the SWD target model can be, as a table selected by the board
// description ("target.preset").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sim::swd {

struct ChipPreset {
    std::string_view name;
    uint32_t dpidr;          // SW-DP identification
    uint32_t apIdr;          // MEM-AP identification
    uint32_t cpuid;          // SCB CPUID
    uint32_t dbgmcuId;       // debug MCU IDCODE (device id in bits 11..0, revision in 31..16)
    uint32_t tarWrap;        // MEM-AP auto-increment wraps inside blocks of this size
    uint32_t flashBytes;     // main flash at 0x08000000
    bool dualBank;           // option bytes and write protection for two banks
    uint32_t sramBytes;      // SRAM at 0x20000000
    uint64_t wordProgramNs;  // one 32-bit flash word
    uint64_t optionProgramNs;
    uint64_t massEraseNs;    // whole flash (read-protection regression or MER)
    uint64_t sectorEraseNs;  // per KiB of the sector
};

// Sectors of one bank of the 0x40023C00 controller: 4 x 16 KiB, 64 KiB, then 128 KiB ones.
constexpr uint32_t kBankSectorKiB[12] = {16, 16, 16, 16, 64, 128, 128, 128, 128, 128, 128, 128};

// The simulated flash is faster than silicon for erases so that tests stay quick; word
// programming keeps the silicon's typical figure, as the programming loop relies on it.
constexpr std::array<ChipPreset, 4> kChipPresets{{
    {"m4-dual-2m", 0x2BA01477, 0x24770011, 0x410FC241, 0x10036419, 4096, 2u << 20, true, 192u << 10,
     16'000, 2'000'000, 400'000'000, 200'000},
    {"m4-single-1m", 0x2BA01477, 0x24770011, 0x410FC241, 0x10006413, 4096, 1u << 20, false,
     128u << 10, 16'000, 2'000'000, 300'000'000, 200'000},
    {"m4-single-512k", 0x2BA01477, 0x24770011, 0x410FC241, 0x10006431, 4096, 512u << 10, false,
     128u << 10, 16'000, 2'000'000, 200'000'000, 200'000},
    {"m7-single-1m", 0x5BA02477, 0x84770001, 0x411FC270, 0x10006449, 1024, 1u << 20, false,
     256u << 10, 16'000, 2'000'000, 300'000'000, 200'000},
}};

constexpr std::string_view kDefaultPreset = "m4-dual-2m";

std::optional<ChipPreset> FindPreset(std::string_view name);

// Sector index and size of a main-flash offset (sectors of bank 2 count on from 12).
struct SectorSpan {
    int index;
    uint32_t start;
    uint32_t bytes;
};
std::optional<SectorSpan> SectorOf(const ChipPreset& chip, uint32_t offset);
std::optional<SectorSpan> SectorByIndex(const ChipPreset& chip, int index);

}  // namespace sim::swd
