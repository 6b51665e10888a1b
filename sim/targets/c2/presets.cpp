#include "presets.h"

namespace sim::c2 {

std::optional<C2Preset> FindPreset(std::string_view name) {
    for (const C2Preset& p : kPresets) {
        if (p.name == name) return p;
    }
    return std::nullopt;
}

}  // namespace sim::c2
