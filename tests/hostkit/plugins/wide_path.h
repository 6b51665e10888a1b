// Test plug-ins: a wide path as the plain narrow text they open (test paths are ASCII).
#pragma once

#include <string>

#ifdef _WIN32
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#define PLUGIN_CALL __cdecl
typedef wchar_t plugin_wchar;
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#define PLUGIN_CALL
typedef char16_t plugin_wchar;
#endif

inline std::string NarrowPath(const plugin_wchar* path) {
    std::string out;
    for (; path && *path; ++path) out += static_cast<char>(*path);
    return out;
}
