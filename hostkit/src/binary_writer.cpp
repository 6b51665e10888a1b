// Binary writer: copies a range of the buffer file into a new file through mapped windows.
#include <algorithm>
#include <cstring>

#include "mapped_range.h"
#include "progress.h"
#include "writers.h"

namespace hk {

// Copies length bytes from position start of the buffer file to the beginning of the output file,
// one mapped window at a time. Failures during preparation return -1, while a view that cannot be
// mapped during the copy returns 1, when earlier chunks may already be written.
int SaveBinaryFile(const sys::Path& buffer, const sys::Path& output, int64_t start, int64_t length,
                   void* window) {
    if (start < 0 || length < 0) return -1;
    SaveFiles files;
    if (OpenForSave(buffer, output, files) != SaveOpen::kOk) return -1;
    auto size = files.buffer.Size();
    if (!size) return -1;
    auto out_map = sys::Mapping::Create(files.output, static_cast<uint64_t>(length), true);
    auto in_map = sys::Mapping::Create(files.buffer, *size, false);
    files.buffer.Close();
    files.output.Close();
    if (!out_map || !in_map) return -1;

    Progress progress(window);
    const uint64_t from = static_cast<uint64_t>(start);
    // Cuts the range at the end of the buffer: size 100, start 80 and length 50 copy 20 bytes. The
    // comparison comes first because the unsigned subtraction would wrap.
    const uint64_t total =
        from >= *size ? 0 : std::min(static_cast<uint64_t>(length), *size - from);
    for (uint64_t done = 0; done < total;) {
        const uint64_t chunk = std::min(kMappedWindow, total - done);
        const uint64_t in_pos = from + done;
        const uint64_t in_base = in_pos / kMappedWindow * kMappedWindow;
        progress.Report(done, static_cast<uint64_t>(length));
        auto in = sys::View::Map(*in_map, in_base, in_pos + chunk - in_base);
        // Needs no rounding, unlike the input view: done is a multiple of kMappedWindow at the top
        // of each pass.
        auto out = sys::View::Map(*out_map, done, chunk);
        if (!in || !out) return 1;
        std::memcpy(out->data(), in->data() + (in_pos - in_base), chunk);
        out->Flush();
        done += chunk;
    }
    progress.Finish();
    return 0;
}

}  // namespace hk
