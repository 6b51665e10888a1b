// The serial-number plug-in calls: each export loads the plug-in, calls one entry with the
// arguments its calling shape (kind 1 or 2) takes, and frees it again.
#include <cstdint>

#include "guard.h"
#include "hostkit/hostkit.h"
#include "win32/platform.h"

namespace hk {
namespace {

using u32 = uint32_t;
using Fn2 = int(HK_CALL*)(u32, u32);
using Fn3 = int(HK_CALL*)(u32, u32, u32);
using Fn4 = int(HK_CALL*)(u32, u32, u32, u32);
using Fn5 = int(HK_CALL*)(u32, u32, u32, u32, u32);

template <typename Fn, typename... Args>
int CallPlugin(const hk_wchar* plugin, const char* entry, Args... args) {
    return Guarded<int>(1, [&]() -> int {
        auto path = sys::Path::FromWide(plugin);
        if (!path) return 1;
        auto library = sys::Library::Load(*path);
        if (!library) return 1;
        auto fn = reinterpret_cast<Fn>(library->Symbol(entry));
        if (!fn) return 1;
        return fn(args...);
    });
}

}  // namespace
}  // namespace hk

using namespace hk;

extern "C" HK_API int HK_CALL SNInit(int32_t kind, const hk_wchar* plugin, u32 a1, u32 a2, u32 a3,
                                     u32 a4, u32 a5) {
    if (kind == 1) return CallPlugin<Fn3>(plugin, "InitSN", a1, a2, a3);
    if (kind == 2) return CallPlugin<Fn3>(plugin, "InitSN", a1, a4, a5);
    return 0;
}

extern "C" HK_API int HK_CALL SNInc(int32_t kind, const hk_wchar* plugin, u32 a1, u32 a2, u32 a3,
                                    u32 a4) {
    if (kind == 1) return CallPlugin<Fn2>(plugin, "IncSN", a1, a2);
    if (kind == 2) return CallPlugin<Fn3>(plugin, "IncSN", a1, a3, a4);
    return 0;
}

extern "C" HK_API int HK_CALL BeginProgrammingSN(int32_t kind, const hk_wchar* plugin, u32 a1, u32,
                                                 u32 a3, u32 a4) {
    if (kind == 2) return CallPlugin<Fn3>(plugin, "BeginProgrammingSN", a1, a3, a4);
    return 0;
}

extern "C" HK_API int HK_CALL FailedProgrammingSN(int32_t kind, const hk_wchar* plugin, u32 a1, u32,
                                                  u32 a3, u32 a4) {
    if (kind == 2) return CallPlugin<Fn3>(plugin, "FailedProgrammingSN", a1, a3, a4);
    return 0;
}

extern "C" HK_API int HK_CALL SNPrompt(int32_t kind, const hk_wchar* plugin, u32 a1, u32 a2, u32 a3,
                                       u32 a4, u32 a5, u32 a6) {
    if (kind == 1) return CallPlugin<Fn4>(plugin, "PromptSN", a1, a2, a3, a4);
    if (kind == 2) return CallPlugin<Fn5>(plugin, "PromptSN", a1, a3, a4, a5, a6);
    return 0;
}
