// Looking up a model's preset table, whose rows each carry a name.
#pragma once

#include <iterator>
#include <string_view>

namespace sim {

// The row of that name, or nullptr.
template <typename Rows>
auto FindRow(const Rows& rows, std::string_view name) -> decltype(&*std::begin(rows)) {
    for (const auto& row : rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

}  // namespace sim
