// The sectors of the 0x40023C00 controller's banks: 4 x 16 KiB, 64 KiB, then 128 KiB ones;
// the second bank of the dual-bank form counts on from sector 12.
#pragma once

#include <cstdint>
#include <optional>

#include "chip_presets.h"

namespace sim::swd {

constexpr uint32_t kBankSectorKiB[12] = {16, 16, 16, 16, 64, 128, 128, 128, 128, 128, 128, 128};

// Sector index, start offset and size in the main flash.
struct SectorSpan {
    int index;
    uint32_t start;
    uint32_t bytes;
};
std::optional<SectorSpan> SectorOf(const FlashSpec& flash, uint32_t offset);
std::optional<SectorSpan> SectorByIndex(const FlashSpec& flash, int index);

}  // namespace sim::swd
