#include "presets.h"

namespace i2ceeprom {

const Preset* FindPreset(std::string_view name) {
    for (const Preset& p : kPresets) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

}  // namespace i2ceeprom
