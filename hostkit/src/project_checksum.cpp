// CalCulateProjectChecksum: word 7 of the project header := the sum of the words after it.
#include "formats/project_file.h"
#include "guard.h"
#include "hostkit/hostkit.h"
#include "mapped_range.h"
#include "sum_kernels.h"
#include "win32/platform.h"

extern "C" HK_API int HK_CALL CalCulateProjectChecksum(const hk_wchar* project) {
    return hk::Guarded<int>(1, [&]() -> int {
        using namespace hk;
        auto path = sys::Path::FromWide(project);
        if (!path) return 1;
        auto file = sys::File::Open(*path, sys::Access::Update);
        if (!file) return 1;
        auto size = file->Size();
        if (!size) return 1;
        // A file shorter than the header gets a whole one, the missing bytes 0.
        PrjHeader header{};
        file->ReadAt(0, &header, sizeof header);

        uint32_t sum = 0;
        if (*size > kPrjHeaderSize) {
            uint64_t body = (*size - kPrjHeaderSize) / 4 * 4;
            if (!ForEachMapped(*file, kPrjHeaderSize, body, 4,
                               [&](const uint8_t* p, size_t n) { sum += SumWords32(p, n / 4); })) {
                return 1;
            }
        }
        header.words[kPrjSumWord] = sum;
        return file->WriteAt(0, &header, sizeof header) ? 0 : 1;
    });
}
