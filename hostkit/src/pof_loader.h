// POF loader: tagged packets of fuse data into one buffer file, with the device checksum.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "win32/platform.h"

namespace hk {

struct PofLoadResult {
    int code = 0;
    uint32_t sum = 0;
};

PofLoadResult LoadPofFile(const sys::Path& source, const sys::Path& destination,
                          const DeviceRecord& record);

}  // namespace hk
