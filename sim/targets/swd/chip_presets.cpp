#include "chip_presets.h"

namespace sim::swd {

std::optional<ChipPreset> FindPreset(std::string_view name) {
    for (const auto& p : kChipPresets)
        if (p.name == name) return p;
    return std::nullopt;
}

}  // namespace sim::swd
