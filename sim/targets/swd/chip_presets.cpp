#include "chip_presets.h"

namespace sim::swd {

std::optional<ChipPreset> FindPreset(std::string_view name) {
    for (const auto& p : kChipPresets)
        if (p.name == name) return p;
    return std::nullopt;
}

std::optional<SectorSpan> SectorOf(const ChipPreset& chip, uint32_t offset) {
    if (offset >= chip.flashBytes) return std::nullopt;
    const uint32_t bankBytes = chip.dualBank ? chip.flashBytes / 2 : chip.flashBytes;
    const int bank = static_cast<int>(offset / bankBytes);
    uint32_t start = bank * bankBytes;
    for (int i = 0; i < 12; ++i) {
        const uint32_t bytes = kBankSectorKiB[i] << 10;
        if (offset < start + bytes) return SectorSpan{bank * 12 + i, start, bytes};
        start += bytes;
    }
    return std::nullopt;
}

std::optional<SectorSpan> SectorByIndex(const ChipPreset& chip, int index) {
    const int bank = index / 12, i = index % 12;
    if (index < 0 || bank > (chip.dualBank ? 1 : 0)) return std::nullopt;
    const uint32_t bankBytes = chip.dualBank ? chip.flashBytes / 2 : chip.flashBytes;
    uint32_t start = bank * bankBytes;
    for (int k = 0; k < i; ++k) start += kBankSectorKiB[k] << 10;
    const uint32_t bytes = kBankSectorKiB[i] << 10;
    if (start + bytes > (bank + 1) * bankBytes) return std::nullopt;
    return SectorSpan{index, start, bytes};
}

}  // namespace sim::swd
