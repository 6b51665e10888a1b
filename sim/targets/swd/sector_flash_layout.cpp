#include "sector_flash_layout.h"

namespace sim::swd {

namespace {
uint32_t BankBytes(const FlashSpec& flash) {
    return flash.dualBank ? flash.flashBytes / 2 : flash.flashBytes;
}
}  // namespace

std::optional<SectorSpan> SectorOf(const FlashSpec& flash, uint32_t offset) {
    if (offset >= flash.flashBytes) return std::nullopt;
    const uint32_t bankBytes = BankBytes(flash);
    const int bank = static_cast<int>(offset / bankBytes);
    uint32_t start = bank * bankBytes;
    for (int i = 0; i < 12; ++i) {
        const uint32_t bytes = kBankSectorKiB[i] << 10;
        if (offset < start + bytes) return SectorSpan{bank * 12 + i, start, bytes};
        start += bytes;
    }
    return std::nullopt;
}

std::optional<SectorSpan> SectorByIndex(const FlashSpec& flash, int index) {
    const int bank = index / 12, i = index % 12;
    if (index < 0 || bank > (flash.dualBank ? 1 : 0)) return std::nullopt;
    const uint32_t bankBytes = BankBytes(flash);
    uint32_t start = bank * bankBytes;
    for (int k = 0; k < i; ++k) start += kBankSectorKiB[k] << 10;
    const uint32_t bytes = kBankSectorKiB[i] << 10;
    if (start + bytes > (bank + 1) * bankBytes) return std::nullopt;
    return SectorSpan{index, start, bytes};
}

}  // namespace sim::swd
