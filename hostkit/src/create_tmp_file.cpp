// CreateTmpFile: a buffer file of a fixed size, filled with bytes, half-words or words.
#include <algorithm>
#include <cstring>

#include "args.h"
#include "guard.h"
#include "hostkit/hostkit.h"
#include "progress.h"
#include "win32/platform.h"

namespace hk {
namespace {

void Fill(uint8_t* data, size_t length, uint32_t unit, uint32_t value) {
    if (unit == 0) {
        std::memset(data, static_cast<uint8_t>(value), length);
        return;
    }
    const size_t width = unit + 1;
    // Windows start at multiples of the unit size, so the pattern starts with its first byte.
    size_t seeded = std::min(length, width);
    for (size_t i = 0; i < seeded; ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
    while (seeded < length) {
        size_t n = std::min(seeded, length - seeded);
        std::memcpy(data + seeded, data, n);
        seeded += n;
    }
}

}  // namespace
}  // namespace hk

extern "C" HK_API int HK_CALL CreateTmpFile(const char* path, uint32_t count_lo, uint32_t count_hi,
                                            uint32_t fill, uint32_t, uint32_t unit, void* window) {
    return hk::Guarded<int>(1, [&]() -> int {
        using namespace hk;
        auto name = sys::Path::FromNarrow(path);
        if (!name) return 1;
        const int64_t count = Join64(count_lo, count_hi);
        const uint64_t width = uint64_t{unit} + 1;
        if (count < 0 || static_cast<uint64_t>(count) > static_cast<uint64_t>(INT64_MAX) / width) {
            return 1;
        }
        auto file = sys::File::Open(*name, sys::Access::Create);
        if (!file) return 1;
        const uint64_t size = width * static_cast<uint64_t>(count);
        auto mapping = sys::Mapping::Create(*file, size, true);
        file->Close();
        if (!mapping) return 1;

        Progress progress(window);
        if (unit == 0 || unit == 1 || unit == 3) {
            const uint64_t step = width * 0x1000000;
            uint64_t offset = 0;
            for (; size - offset >= step; offset += step) {
                progress.Report(offset, size);
                auto view = sys::View::Map(*mapping, offset, step);
                if (!view) return 1;
                Fill(view->data(), view->size(), unit, fill);
                view->Flush();
            }
            if (offset < size) {
                auto view = sys::View::Map(*mapping, offset, size - offset);
                if (!view) return 1;
                Fill(view->data(), view->size(), unit, fill);
            }
        }
        mapping->Close();
        progress.Finish();
        return 0;
    });
}
