// Checksum: byte, word and fuse sums over a range of a buffer file, or a checksum plug-in.
#include "args.h"
#include "guard.h"
#include "hostkit/hostkit.h"
#include "mapped_range.h"
#include "sum_kernels.h"
#include "win32/platform.h"

namespace hk {
namespace {

using InitFn = int(HK_CALL*)(uint32_t, uint32_t, uint32_t);
using CalChecksumFn = uint64_t(HK_CALL*)();

uint64_t ApplyOption(uint64_t sum, uint32_t mode) {
    switch (mode & 0x0F) {
        case 1:
            return ~sum;
        case 2:
            return 0 - sum;
        default:
            return sum;
    }
}

uint64_t PluginChecksum(const sys::Path& path, uint32_t mode, uint32_t v1, uint32_t v2,
                        uint32_t v3) {
    auto library = sys::Library::Load(path);
    if (!library) return 0;
    auto init = reinterpret_cast<InitFn>(library->Symbol("Init"));
    auto calc = reinterpret_cast<CalChecksumFn>(library->Symbol("CalChecksum"));
    if (!init || !calc) return 1;
    init(v1, v2, v3);
    return ApplyOption(calc(), mode);
}

uint64_t RangeSum(const sys::File& file, uint32_t unit_mode, uint64_t from, uint64_t count) {
    const uint64_t unit = (unit_mode == 0x10 || unit_mode == 0x20) ? 2 : 1;
    const uint64_t bytes = count > UINT64_MAX / unit ? UINT64_MAX : count * unit;
    uint64_t sum = 0;
    WordSums words;
    switch (unit_mode) {
        case 0x00:
            ForEachMapped(file, from, bytes, 1,
                          [&](const uint8_t* p, size_t n) { sum += SumBytes(p, n); });
            return sum;
        case 0x10:
        case 0x20:
            ForEachMapped(file, from, bytes, 2, [&](const uint8_t* p, size_t n) {
                WordSums part = SumWords16(p, n / 2);
                words.little += part.little;
                words.high += part.high;
            });
            return unit_mode == 0x10 ? words.little : words.Big();
        case 0x30:
            ForEachMapped(file, from, bytes, 8,
                          [&](const uint8_t* p, size_t n) { sum += SumFuses(p, n); });
            return sum;
        default:
            return 0;
    }
}

}  // namespace
}  // namespace hk

extern "C" HK_API uint64_t HK_CALL Checksum(const char* plugin, const hk_wchar* buffer,
                                            uint32_t mode, uint32_t start_lo, uint32_t start_hi,
                                            uint32_t end_lo, uint32_t end_hi, uint32_t value1,
                                            uint32_t value2, uint32_t value3) {
    return hk::Guarded<uint64_t>(uint64_t{0}, [&]() -> uint64_t {
        using namespace hk;
        if (plugin && plugin[0]) {
            auto path = sys::Path::FromNarrow(plugin);
            return path ? PluginChecksum(*path, mode, value1, value2, value3) : 0;
        }
        const int64_t start = Join64(start_lo, start_hi);
        const int64_t end = Join64(end_lo, end_hi);
        if (start < 0 || end < 0 || start > end) return 0;
        auto path = sys::Path::FromWide(buffer);
        if (!path) return 0;
        auto file = sys::File::Open(*path, sys::Access::Read);
        if (!file) return 0;
        const uint32_t unit_mode = mode & 0xF0;
        const uint64_t unit = (unit_mode == 0x10 || unit_mode == 0x20) ? 2 : 1;
        if (static_cast<uint64_t>(start) > static_cast<uint64_t>(INT64_MAX) / unit) return 0;
        const uint64_t count = static_cast<uint64_t>(end - start) + 1;
        return ApplyOption(RangeSum(*file, unit_mode, static_cast<uint64_t>(start) * unit, count),
                           mode);
    });
}
