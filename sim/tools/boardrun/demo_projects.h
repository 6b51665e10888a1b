// The chip models boardrun can put in the socket, with their presets and the project it can
// make for each (the model's own program, a patterned buffer), so that a board is usable at
// once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "prjbuild.h"

namespace boardrun {

struct Model {
    std::string name;                  // "target" of the board description
    std::vector<std::string> presets;  // empty: the model has none
    std::string defaultPreset;
    std::string stateBase;  // its files under "$ROOT/.board/" start with this name
};

// spinor, cortexm-swd and none.
const std::vector<Model>& Models();
const Model* FindModel(const std::string& name);

// The demo project of a model and preset, or nothing when the model has none or its program is
// not built (the reason in why).
std::optional<prjbuild::Project> DemoProject(const Model& model, const std::string& preset,
                                             std::string& why);

}  // namespace boardrun
