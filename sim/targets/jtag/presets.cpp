#include "presets.h"

namespace sim::jtag {

std::optional<JtagPreset> FindPreset(std::string_view name) {
    for (const JtagPreset& p : kPresets) {
        if (p.name == name) return p;
    }
    return std::nullopt;
}

}  // namespace sim::jtag
