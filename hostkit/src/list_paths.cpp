#include "list_paths.h"

#include <string>

namespace hk {

PathList SplitPathList(const hk_wchar* list) {
    PathList result;
    if (!list) return result;
    if (auto whole = sys::Path::FromWide(list)) result.narrow = whole->Narrow();
    std::basic_string<hk_wchar> text(list);
    size_t begin = 0;
    for (size_t i = 0; i < result.paths.size() && begin <= text.size(); ++i) {
        size_t end = text.find(static_cast<hk_wchar>(';'), begin);
        if (end == std::basic_string<hk_wchar>::npos) end = text.size();
        std::basic_string<hk_wchar> part = text.substr(begin, end - begin);
        if (!part.empty()) result.paths[i] = sys::Path::FromWide(part.c_str());
        begin = end + 1;
    }
    return result;
}

}  // namespace hk
