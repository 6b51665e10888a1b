// JEDEC writer: a fuse buffer (and its test vectors) as a JEDEC fuse file.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "hostkit/hostkit.h"
#include "win32/platform.h"

namespace hk {

// buffers: "fuse;vectors;eu". Result 0 written, 1 the fuse buffer or the output cannot be
// opened, the fuse buffer is shorter than the fuse count, or the output is one of the buffers.
int SaveJedecFile(const hk_wchar* buffers, const sys::Path& output, uint32_t fuse_count,
                  const DeviceRecord& record);

}  // namespace hk
