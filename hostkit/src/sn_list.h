// The serial-number list file: one patch per line, either byte values with optional masks
// ("1 100 41 42|0F") or a file to copy ("0 -f 20 data.bin").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

struct SnValue {
    uint8_t value;
    uint8_t mask;
};

struct SnPatch {
    int buffer = 0;
    uint64_t address = 0;
    bool is_file = false;
    std::vector<SnValue> values;
    std::string path;  // file lines
};

// Nothing for a line that is not a patch. An empty line gives a patch with no values.
std::optional<SnPatch> ParseSnLine(std::string_view line);

}  // namespace hk
