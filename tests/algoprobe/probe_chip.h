// The probe's stand-in for a chip: a state file on the board that lasts from one operation (one
// process) to the next. Byte 0 is the "not blank" flag; the memory image starts at byte 16.
#pragma once

#include <array>
#include <cstdint>

constexpr const char* kProbeChipPath = "/tmp/probechip";
constexpr uint32_t kProbeChipMemOffset = 16;
constexpr uint32_t kProbeChipSize = 0x10000;

struct ProbeChip {
    bool notBlank = false;
    std::array<uint8_t, kProbeChipSize> mem{};
};

// A missing file reads as an erased chip (blank, all 0xFF).
ProbeChip LoadProbeChip();
void SaveProbeChip(const ProbeChip& chip);
