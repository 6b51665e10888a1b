// Buffer-file lists: up to three wide paths separated by ";" (fuse, vector and E/U buffers).
#pragma once

#include <array>
#include <optional>

#include "hostkit/hostkit.h"
#include "win32/platform.h"

namespace hk {

struct PathList {
    std::array<std::optional<sys::Path>, 3> paths;
    std::string narrow;  // the whole list as 8-bit text
};

PathList SplitPathList(const hk_wchar* list);

}  // namespace hk
