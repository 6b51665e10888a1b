#include "presets.h"

namespace sim::isppld {

std::optional<IspPreset> FindPreset(std::string_view name) {
    for (const IspPreset& p : kPresets) {
        if (p.name == name) return p;
    }
    return std::nullopt;
}

}  // namespace sim::isppld
