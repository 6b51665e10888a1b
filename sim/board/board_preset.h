// The preset row a socket's model runs with: the one the board description's "target.preset"
// names, or the model's default.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "preset_rows.h"
#include "sim.h"

namespace sim {

// A name the table does not hold is refused (model names the model in the message).
template <typename Rows>
const auto& BoardPreset(const Rows& rows, std::string_view fallback, const std::string& model) {
    const std::string name = BoardParam("target.preset", std::string(fallback));
    const auto* row = FindRow(rows, name);
    if (!row) throw std::runtime_error(model + ": no preset " + name);
    return *row;
}

}  // namespace sim
