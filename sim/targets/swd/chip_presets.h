// The Cortex-M chips the SWD target model can be, as a table selected by the board
// description ("target.preset"). A preset names its flash controller and gives it its memory
// sizes and timing; everything else in a row belongs to the debug port, the access port, the
// core and the system bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim::swd {

// The flash controllers the model has (flash_controllers.cpp makes them).
enum class FlashKind {
    kSectorFlash,  // 0x40023C00: sectors, option bytes, OTP (sector_flash.h)
};

// What a preset tells its flash controller; each controller reads the fields it has.
struct FlashSpec {
    FlashKind kind;
    uint32_t flashBytes;     // main flash
    bool dualBank = false;   // two banks, each with its own option bytes and write protection
    uint64_t wordProgramNs;  // one 32-bit flash word
    uint64_t optionProgramNs;
    uint64_t massEraseNs;    // whole flash (read-protection regression or mass erase)
    uint64_t sectorEraseNs;  // per KiB of the sector
};

struct ChipPreset {
    std::string_view name;
    uint32_t dpidr;      // SW-DP identification
    uint32_t apIdr;      // MEM-AP identification
    uint32_t cpuid;      // SCB CPUID
    uint32_t dbgmcuId;   // debug MCU IDCODE (device id in bits 11..0, revision in 31..16)
    uint32_t tarWrap;    // MEM-AP auto-increment wraps inside blocks of this size
    uint32_t sramBytes;  // SRAM at 0x20000000
    FlashSpec flash;
};

// The simulated flash is faster than silicon for erases so that tests stay quick; word
// programming keeps the silicon's typical figure, as the programming loop relies on it.
constexpr ChipPreset kChipPresets[] = {
    {.name = "m4-dual-2m",
     .dpidr = 0x2BA01477,
     .apIdr = 0x24770011,
     .cpuid = 0x410FC241,
     .dbgmcuId = 0x10036419,
     .tarWrap = 4096,
     .sramBytes = 192u << 10,
     .flash = {.kind = FlashKind::kSectorFlash,
               .flashBytes = 2u << 20,
               .dualBank = true,
               .wordProgramNs = 16'000,
               .optionProgramNs = 2'000'000,
               .massEraseNs = 400'000'000,
               .sectorEraseNs = 200'000}},
    {.name = "m4-single-1m",
     .dpidr = 0x2BA01477,
     .apIdr = 0x24770011,
     .cpuid = 0x410FC241,
     .dbgmcuId = 0x10006413,
     .tarWrap = 4096,
     .sramBytes = 128u << 10,
     .flash = {.kind = FlashKind::kSectorFlash,
               .flashBytes = 1u << 20,
               .dualBank = false,
               .wordProgramNs = 16'000,
               .optionProgramNs = 2'000'000,
               .massEraseNs = 300'000'000,
               .sectorEraseNs = 200'000}},
    {.name = "m4-single-512k",
     .dpidr = 0x2BA01477,
     .apIdr = 0x24770011,
     .cpuid = 0x410FC241,
     .dbgmcuId = 0x10006431,
     .tarWrap = 4096,
     .sramBytes = 128u << 10,
     .flash = {.kind = FlashKind::kSectorFlash,
               .flashBytes = 512u << 10,
               .dualBank = false,
               .wordProgramNs = 16'000,
               .optionProgramNs = 2'000'000,
               .massEraseNs = 200'000'000,
               .sectorEraseNs = 200'000}},
    {.name = "m7-single-1m",
     .dpidr = 0x5BA02477,
     .apIdr = 0x84770001,
     .cpuid = 0x411FC270,
     .dbgmcuId = 0x10006449,
     .tarWrap = 1024,
     .sramBytes = 256u << 10,
     .flash = {.kind = FlashKind::kSectorFlash,
               .flashBytes = 1u << 20,
               .dualBank = false,
               .wordProgramNs = 16'000,
               .optionProgramNs = 2'000'000,
               .massEraseNs = 300'000'000,
               .sectorEraseNs = 200'000}},
};

constexpr std::string_view kDefaultPreset = "m4-dual-2m";

std::optional<ChipPreset> FindPreset(std::string_view name);

}  // namespace sim::swd
