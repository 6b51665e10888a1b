// What the Intel HEX and S-record writers share: the buffer file read 16 bytes at a time and
// written out as text records, with progress.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "block_reader.h"
#include "progress.h"
#include "win32/platform.h"
#include "win32/text_stream.h"
#include "writers.h"

namespace hk {

// Writes head, then records(position, data, out) for each 16-byte block of the buffer from
// position 0 (the last block shorter, perhaps empty), then tail. Returns 0, or 1 when a file does
// not open, the buffer is larger than the 4 GiB the records can address, or a write fails.
template <typename Records>
int SaveTextRecords(const sys::Path& buffer, const sys::Path& output, void* window,
                    std::string_view head, std::string_view tail, Records&& records) {
    SaveFiles files;
    if (OpenForSave(buffer, output, files) != SaveOpen::kOk) return 1;
    auto size = files.buffer.Size();
    if (!size || *size > 0x100000000ull) return 1;

    Progress progress(window);
    sys::TextWriter out(files.output);
    BlockReader in(files.buffer);
    out.Put(head);
    uint64_t position = 0;
    uint8_t data[16];
    for (;;) {
        progress.Report(position, *size);
        size_t n = in.Read(data, sizeof data);
        records(position, std::span<const uint8_t>(data, n), out);
        position += n;
        if (n < sizeof data) break;
    }
    out.Put(tail);
    bool ok = out.Flush();
    progress.Finish();
    return ok ? 0 : 1;
}

}  // namespace hk
