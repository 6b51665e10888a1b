#include "presets.h"

namespace sim::bdm {

const Preset* FindPreset(std::string_view name) {
    for (const Preset& p : kPresets)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace sim::bdm
