// The loaders behind LoadFile, one per format, and the opening of a source with its buffer file
// that they share.
#pragma once

#include <cstdint>
#include <optional>

#include "device_record.h"
#include "win32/platform.h"

namespace hk {

struct LoadFiles {
    sys::File source;
    sys::File destination;
    uint64_t source_size = 0;
    uint64_t destination_size = 0;
};

// Opens the source for reading and the existing buffer file for update; nothing when either
// does not open or its size cannot be read.
std::optional<LoadFiles> OpenForLoad(const sys::Path& source, const sys::Path& destination);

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
