// The fields of a JEDEC fuse file: each runs from its first character up to its "*".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win32/platform.h"

namespace hk {

// The whole file read as text (carriage returns dropped, 0x1A ends it).
std::string ReadJedecText(const sys::File& file);

// The fields of the text, without their closing "*". Text after the last "*" is no field.
std::vector<std::string_view> JedecFields(std::string_view text);

inline bool IsJedecBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace hk
