// The Cortex-M chips the SWD target model can be, as a table selected by the board
// description ("target.preset"). A preset names its flash controller and gives it its memory
// map (flash base and alias, the flash-size word), sizes and timing; everything else in a row
// belongs to the debug port, the access port, the core and the system bus (SRAM, the debug
// MCU block).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim::swd {

// The flash controllers the model has (flash_controllers.cpp makes them).
enum class FlashKind {
    kSectorFlash,   // 0x40023C00: sectors, option bytes, OTP (sector_flash.h)
    kHalfWord,      // 0x40022000: half-word programming, option half-words (halfword_flash.h)
    kPecr,          // 0x40023C00 with PECR: half-pages, data EEPROM, option words (pecr_flash.h)
    kKeyedCommand,  // 0x4000F800: keyed commands, information page (keyed_flash.h)
    kDirectWrite,   // 0x40020000: a key, direct word writes, 32 sectors (direct_flash.h)
    kIap,           // written by the ROM's IAP routine at 0x03000205 (iap_flash.h)
    kSrom,          // written through SROM system calls (SYSREQ, SYSARG) (srom_flash.h)
};

// What a preset tells its flash controller; each controller reads the fields it has.
struct FlashSpec {
    FlashKind kind;
    uint32_t flashBytes;         // main flash
    uint32_t base = 0x08000000;  // where the flash is (0 for a flash that starts at 0)
    bool aliasAtZero = true;     // the flash answers at 0 too (boot from flash)
    uint32_t sizeField = 0;      // address of the 16-bit flash size in KiB (0: none)
    bool dualBank = false;       // two banks, each with its own option bytes and protection
    uint32_t pageBytes = 0;      // the erase unit of a page-erased flash
    uint32_t eepromBytes = 0;    // data EEPROM
    uint64_t wordProgramNs;      // one programming unit (word, half-word or half-page)
    uint64_t optionProgramNs;
    uint64_t massEraseNs;         // whole flash (read-protection regression or mass erase)
    uint64_t sectorEraseNs;       // per KiB of the sector (sector flash); a page or sector
    uint64_t eepromWordNs = 0;    // a data EEPROM word (with its erase)
    uint64_t eepromDoubleNs = 0;  // a data EEPROM double word
    uint64_t infoEraseNs = 0;     // the information page
    uint32_t romId = 0;           // what the ROM's silicon identification call returns
};

struct ChipPreset {
    std::string_view name;
    uint32_t dpidr;     // SW-DP identification
    uint32_t apIdr;     // MEM-AP identification
    uint32_t cpuid;     // SCB CPUID
    uint32_t dbgmcuId;  // debug MCU IDCODE (device id 11..0, revision 31..16)
    uint32_t tarWrap;   // MEM-AP auto-increment wraps inside blocks of this size
    uint32_t sramBytes;
    uint32_t sramBase = 0x20000000;
    uint32_t dbgmcuBase = 0xE0042000;  // the debug MCU block (IDCODE, CR, two freeze registers)
    bool swdOnly = false;              // a SW-DP (in SWD from power-up), not an SWJ-DP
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
               .sizeField = 0x1FFF7A22,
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
               .sizeField = 0x1FFF7A22,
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
               .sizeField = 0x1FFF7A22,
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
               .sizeField = 0x1FFF7A22,
               .dualBank = false,
               .wordProgramNs = 16'000,
               .optionProgramNs = 2'000'000,
               .massEraseNs = 300'000'000,
               .sectorEraseNs = 200'000}},
    // Cortex-M0 parts with the half-word controller, its option half-words at 0x1FFFF800 and
    // the debug MCU block on the peripheral bus; 1 KiB and 2 KiB pages.
    {.name = "m0-halfword-64k",
     .dpidr = 0x0BB11477,
     .apIdr = 0x04770021,
     .cpuid = 0x410CC200,
     .dbgmcuId = 0x20006440,
     .tarWrap = 1024,
     .sramBytes = 8u << 10,
     .dbgmcuBase = 0x40015800,
     .flash = {.kind = FlashKind::kHalfWord,
               .flashBytes = 64u << 10,
               .sizeField = 0x1FFFF7CC,
               .pageBytes = 1024,
               .wordProgramNs = 53'000,
               .optionProgramNs = 53'000,
               .massEraseNs = 30'000'000,
               .sectorEraseNs = 25'000'000}},
    {.name = "m0-halfword-128k",
     .dpidr = 0x0BB11477,
     .apIdr = 0x04770021,
     .cpuid = 0x410CC200,
     .dbgmcuId = 0x10006448,
     .tarWrap = 1024,
     .sramBytes = 16u << 10,
     .dbgmcuBase = 0x40015800,
     .flash = {.kind = FlashKind::kHalfWord,
               .flashBytes = 128u << 10,
               .sizeField = 0x1FFFF7CC,
               .pageBytes = 2048,
               .wordProgramNs = 53'000,
               .optionProgramNs = 53'000,
               .massEraseNs = 30'000'000,
               .sectorEraseNs = 25'000'000}},
    // A Cortex-M3 part with the PECR controller: 256-byte pages programmed by 128-byte halves,
    // a 4 KiB data EEPROM, erased to 0; every write takes the cell's fixed 3.28 ms.
    {.name = "m3-eeprom-128k",
     .dpidr = 0x2BA01477,
     .apIdr = 0x24770011,
     .cpuid = 0x412FC230,
     .dbgmcuId = 0x10086416,
     .tarWrap = 1024,
     .sramBytes = 16u << 10,
     .flash = {.kind = FlashKind::kPecr,
               .flashBytes = 128u << 10,
               .sizeField = 0x1FF8004C,
               .pageBytes = 256,
               .eepromBytes = 4u << 10,
               .wordProgramNs = 3'280'000,
               .optionProgramNs = 3'280'000,
               .massEraseNs = 30'000'000,
               .sectorEraseNs = 3'280'000,
               .eepromWordNs = 3'280'000,
               .eepromDoubleNs = 3'280'000}},
    // Flash from 0 behind the keyed-command controller, with its information page.
    {.name = "m4-keyed-128k",
     .dpidr = 0x2BA01477,
     .apIdr = 0x24770011,
     .cpuid = 0x410FC241,
     .dbgmcuId = 0,
     .tarWrap = 1024,
     .sramBytes = 32u << 10,
     .flash = {.kind = FlashKind::kKeyedCommand,
               .flashBytes = 128u << 10,
               .base = 0,
               .aliasAtZero = false,
               .wordProgramNs = 20'000,
               .optionProgramNs = 0,
               .massEraseNs = 40'000'000,
               .sectorEraseNs = 0,
               .infoEraseNs = 4'000'000}},
    // Flash from 0 behind the direct-write controller: 32 sectors of 8 KiB, 8 µs a word.
    {.name = "m4-direct-256k",
     .dpidr = 0x2BA01477,
     .apIdr = 0x24770011,
     .cpuid = 0x410FC241,
     .dbgmcuId = 0,
     .tarWrap = 1024,
     .sramBytes = 32u << 10,
     .flash = {.kind = FlashKind::kDirectWrite,
               .flashBytes = 256u << 10,
               .base = 0,
               .aliasAtZero = false,
               .pageBytes = 8u << 10,
               .wordProgramNs = 8'000,
               .optionProgramNs = 0,
               .massEraseNs = 0,
               .sectorEraseNs = 20'000'000}},
    // Flash from 0 in 16 sectors of 32 KiB, written only by the ROM's IAP routine; SRAM at
    // 0x02000000. A copy of 256 bytes takes 1 ms, an erase of the sectors 100 ms.
    {.name = "m4-iap-512k",
     .dpidr = 0x2BA01477,
     .apIdr = 0x24770011,
     .cpuid = 0x410FC241,
     .dbgmcuId = 0,
     .tarWrap = 4096,
     .sramBytes = 96u << 10,
     .sramBase = 0x02000000,
     .flash = {.kind = FlashKind::kIap,
               .flashBytes = 512u << 10,
               .base = 0,
               .aliasAtZero = false,
               .wordProgramNs = 1'000'000,
               .optionProgramNs = 0,
               .massEraseNs = 0,
               .sectorEraseNs = 100'000'000}},
    // A Cortex-M0 part with a SW-DP, flashed through its supervisory ROM's system calls: 256
    // rows of 128 bytes erased to 0, the silicon identification 0x00AB1293 (bits 15..8 0x12).
    {.name = "m0-srom-32k",
     .dpidr = 0x0BB11477,
     .apIdr = 0x04770021,
     .cpuid = 0x410CC200,
     .dbgmcuId = 0,
     .tarWrap = 1024,
     .sramBytes = 4u << 10,
     .swdOnly = true,
     .flash = {.kind = FlashKind::kSrom,
               .flashBytes = 32u << 10,
               .base = 0,
               .aliasAtZero = false,
               .pageBytes = 128,
               .wordProgramNs = 10'000'000,
               .optionProgramNs = 20'000'000,
               .massEraseNs = 30'000'000,
               .sectorEraseNs = 20'000'000,
               .romId = 0x00AB1293}},
};

constexpr std::string_view kDefaultPreset = "m4-dual-2m";

std::optional<ChipPreset> FindPreset(std::string_view name);

}  // namespace sim::swd
