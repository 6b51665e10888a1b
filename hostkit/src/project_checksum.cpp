// CalCulateProjectChecksum: word 7 of the project header := the sum of the words after it.
#include <cstring>

#include "guard.h"
#include "hostkit/hostkit.h"
#include "mapped_range.h"
#include "sum_kernels.h"
#include "win32/platform.h"

namespace {
constexpr size_t kHeaderSize = 40;
constexpr size_t kSumOffset = 28;
}  // namespace

extern "C" HK_API int HK_CALL CalCulateProjectChecksum(const hk_wchar* project) {
    return hk::Guarded<int>(1, [&]() -> int {
        using namespace hk;
        auto path = sys::Path::FromWide(project);
        if (!path) return 1;
        auto file = sys::File::Open(*path, sys::Access::Update);
        if (!file) return 1;
        auto size = file->Size();
        if (!size) return 1;
        uint8_t header[kHeaderSize] = {};
        file->ReadAt(0, header, kHeaderSize);

        uint32_t sum = 0;
        if (*size > kHeaderSize) {
            uint64_t body = (*size - kHeaderSize) / 4 * 4;
            if (!ForEachMapped(*file, kHeaderSize, body, 4,
                               [&](const uint8_t* p, size_t n) { sum += SumWords32(p, n / 4); })) {
                return 1;
            }
        }
        for (size_t i = 0; i < 4; ++i)
            header[kSumOffset + i] = static_cast<uint8_t>(sum >> (8 * i));
        return file->WriteAt(0, header, kHeaderSize) ? 0 : 1;
    });
}
