// SaveFile: picks the writer by format code.
#include "args.h"
#include "device_record.h"
#include "guard.h"
#include "hostkit/hostkit.h"
#include "jedec_writer.h"
#include "writers.h"

extern "C" HK_API int HK_CALL SaveFile(uint32_t, const hk_wchar* buffers, const hk_wchar* output,
                                       int32_t format, uint32_t start_lo, uint32_t start_hi,
                                       uint32_t length_lo, uint32_t length_hi, void* device_record,
                                       void* window) {
    // No memory is 1 for every writer.
    return hk::Guarded<int>(1, [&]() -> int {
        using namespace hk;
        if (format < 0 || format > 3) return -1;
        const int64_t start = Join64(start_lo, start_hi);
        const int64_t length = Join64(length_lo, length_hi);
        if (start < 0 || length < 0) return -1;
        auto out = sys::Path::FromWide(output);
        if (!out) return format == 0 ? -1 : 1;
        if (format == 3) {
            DeviceRecord record(device_record);
            return SaveJedecFile(buffers, *out, static_cast<uint32_t>(length), record);
        }
        auto buffer = sys::Path::FromWide(buffers);
        if (!buffer) return format == 0 ? -1 : 1;
        switch (format) {
            case 0:
                return SaveBinaryFile(*buffer, *out, start, length, window);
            case 1:
                return SaveIntelHexFile(*buffer, *out, window);
            default:
                return SaveSRecordFile(*buffer, *out, window);
        }
    });
}
