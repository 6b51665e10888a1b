// The loaders behind LoadFile, one per format.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "win32/platform.h"

namespace hk {

struct BinaryLoadResult {
    int code = 0;
    uint32_t sum = 0;
};

BinaryLoadResult LoadBinaryFile(const sys::Path& source, const sys::Path& destination, int lane,
                                int64_t destination_offset, int64_t source_start, bool sum,
                                void* window);
int LoadIntelHexFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
                     int64_t destination_offset, DeviceRecord& record, void* window);
int LoadSRecordFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
                    int64_t destination_offset, DeviceRecord& record, void* window);
int LoadTiTxtFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
                  int64_t destination_offset, DeviceRecord& record, void* window);

}  // namespace hk
