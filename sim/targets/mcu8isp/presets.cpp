#include "presets.h"

namespace mcu8isp {

const Preset* FindPreset(std::string_view name) {
    for (const Preset& p : kPresets) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

}  // namespace mcu8isp
