// Chips the I2C EEPROM model can be: serial EEPROMs from 128 bytes to 64 KiB with one address
// byte (parts up to 2 KiB carry address bits 8 and up in the device byte) or two, one row per
// size (the board description's "target.preset"). The rows follow the parts' published data
// sheets.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "preset_rows.h"

namespace i2ceeprom {

struct Preset {
    std::string_view name;
    uint32_t size;         // bytes, a power of two
    uint8_t addressBytes;  // after the device byte
    uint16_t pageBytes;    // a page write wraps inside its page
};

constexpr uint64_t kWriteCycleNs = 5'000'000;  // tWR, the parts' maximum

constexpr std::array<Preset, 10> kPresets{{
    {.name = "addr8-128", .size = 128, .addressBytes = 1, .pageBytes = 8},
    {.name = "addr8-256", .size = 256, .addressBytes = 1, .pageBytes = 8},
    {.name = "addr8-512", .size = 512, .addressBytes = 1, .pageBytes = 16},
    {.name = "addr8-1k", .size = 1024, .addressBytes = 1, .pageBytes = 16},
    {.name = "addr8-2k", .size = 2048, .addressBytes = 1, .pageBytes = 16},
    {.name = "addr16-4k", .size = 4096, .addressBytes = 2, .pageBytes = 32},
    {.name = "addr16-8k", .size = 8192, .addressBytes = 2, .pageBytes = 32},
    {.name = "addr16-16k", .size = 16384, .addressBytes = 2, .pageBytes = 64},
    {.name = "addr16-32k", .size = 32768, .addressBytes = 2, .pageBytes = 64},
    {.name = "addr16-64k", .size = 65536, .addressBytes = 2, .pageBytes = 128},
}};
constexpr std::string_view kDefaultPreset = "addr8-256";

// The preset of that name, or nullptr.
inline const Preset* FindPreset(std::string_view name) {
    return sim::FindRow(kPresets, name);
}

// Address bits the device byte carries in its bits 3-1 (the rest of those bits are matched
// against the chip's address pins).
constexpr int BlockBits(const Preset& p) {
    if (p.addressBytes != 1 || p.size <= 256) return 0;
    int bits = 0;
    while ((256u << bits) < p.size) ++bits;
    return bits;
}

}  // namespace i2ceeprom
