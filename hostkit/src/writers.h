// The writers behind SaveFile, and the opening of a buffer file with its output that they share.
#pragma once

#include <cstdint>
#include <optional>

#include "device_record.h"
#include "win32/platform.h"

namespace hk {

struct SaveFiles {
    sys::File buffer;
    sys::File output;
};

enum class SaveOpen { kOk, kFailed, kSameFile };

// Opens the buffer file for reading and creates the output (emptied). An output that is the
// buffer file itself is refused and left untouched, so saving onto the buffer loses nothing.
SaveOpen OpenForSave(const sys::Path& buffer, const sys::Path& output, SaveFiles& files);

int SaveBinaryFile(const sys::Path& buffer, const sys::Path& output, int64_t start, int64_t length,
                   void* window);
int SaveIntelHexFile(const sys::Path& buffer, const sys::Path& output, void* window);
int SaveSRecordFile(const sys::Path& buffer, const sys::Path& output, void* window);

}  // namespace hk
