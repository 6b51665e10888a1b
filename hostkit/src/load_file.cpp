// LoadFile: picks the loader by format code, after an optional converter plug-in.
#include "args.h"
#include "device_record.h"
#include "guard.h"
#include "hostkit/hostkit.h"
#include "jedec_loader.h"
#include "loaders.h"
#include "pof_loader.h"
#include "win32/platform.h"

namespace hk {
namespace {

enum Format { kBinary = 0, kIntelHex, kSRecord, kJedec, kPof, kTiTxt };

using ConvertToFn = int(HK_CALL*)(const hk_wchar* source, const hk_wchar* output);

// A converted source: a temporary file removed when the load is done.
class Converted {
  public:
    ~Converted() {
        if (path_) sys::RemoveFile(*path_);
    }
    // False when the converter cannot be loaded, lacks its entry or fails.
    bool Run(const sys::Path& converter, const hk_wchar* source) {
        auto library = sys::Library::Load(converter);
        if (!library) return false;
        auto convert = reinterpret_cast<ConvertToFn>(library->Symbol("ConvertTo"));
        if (!convert) return false;
        path_ = sys::CreateTempFile();
        if (!path_) return false;
        return convert(source, path_->Wide().c_str()) == 0;
    }
    const sys::Path& path() const { return *path_; }

  private:
    std::optional<sys::Path> path_;
};

}  // namespace
}  // namespace hk

extern "C" HK_API int HK_CALL LoadFile(const hk_wchar* converter, const hk_wchar* source,
                                       const hk_wchar* destination, int32_t format, int32_t lane,
                                       uint32_t dest_offset_lo, uint32_t dest_offset_hi,
                                       uint32_t source_start_lo, uint32_t source_start_hi, uint32_t,
                                       uint32_t checksum_flag, void* device_record, void* window) {
    return hk::Guarded<int>(HK_LOAD_CANNOT_OPEN, [&]() -> int {
        using namespace hk;
        if (format < kBinary || format > kTiTxt) return HK_LOAD_UNKNOWN_FORMAT;
        DeviceRecord record(device_record);
        const int64_t offset = Join64(dest_offset_lo, dest_offset_hi);
        const int64_t start = Join64(source_start_lo, source_start_hi);

        auto source_path = sys::Path::FromWide(source);
        if (!source_path) return HK_LOAD_CANNOT_OPEN;
        if (format == kJedec) return LoadJedecFile(*source_path, destination);
        auto destination_path = sys::Path::FromWide(destination);
        if (!destination_path) return HK_LOAD_CANNOT_OPEN;
        if (format == kPof) {
            PofLoadResult pof = LoadPofFile(*source_path, *destination_path, record);
            record.SetLoadSum(pof.sum);
            return pof.code;
        }

        Converted converted;
        auto converter_path = sys::Path::FromWide(converter);
        if (converter_path && !converter_path->empty()) {
            if (!converted.Run(*converter_path, source)) return HK_LOAD_CANNOT_OPEN;
            source_path = converted.path();
        }
        switch (format) {
            case kBinary: {
                bool sum = (checksum_flag & 0xFF) != 0;
                BinaryLoadResult binary = LoadBinaryFile(*source_path, *destination_path, lane,
                                                         offset, start, sum, window);
                record.SetLoadSum(binary.sum);
                return binary.code;
            }
            case kIntelHex:
                return LoadIntelHexFile(*source_path, *destination_path, start, offset, record,
                                        window);
            case kSRecord:
                return LoadSRecordFile(*source_path, *destination_path, start, offset, record,
                                       window);
            default:
                return LoadTiTxtFile(*source_path, *destination_path, start, offset, record,
                                     window);
        }
    });
}
