// Binary loader: copies a raw file, whole or one lane, through mapped windows.
#include <algorithm>
#include <cstring>

#include "hostkit/hostkit.h"
#include "lanes.h"
#include "loaders.h"
#include "mapped_range.h"
#include "progress.h"
#include "sum_kernels.h"

namespace hk {
namespace {

// Fills a destination file from a source file, either byte for byte or by picking one lane out of
// each group of bytes. LoadBinaryFile maps both files and walks the destination in chunks,
// deriving the matching source range for each chunk from the lane's group and taken counts.
// WindowSize bounds the chunks, and the optional sum is gathered from the bytes as they are
// written.
uint64_t WindowSize(uint64_t source_size, uint64_t destination_size) {
    uint64_t smaller = std::min(source_size, destination_size);
    if (smaller >= kMappedWindow) return kMappedWindow;
    // Adding one before multiplying keeps the window above zero even for an empty file; the window
    // is a divisor further down.
    return (smaller / sys::kMapGranularity + 1) * sys::kMapGranularity;
}

}  // namespace

BinaryLoadResult LoadBinaryFile(const sys::Path& source, const sys::Path& destination,
                                int lane_code, int64_t destination_offset, int64_t source_start,
                                bool sum, void* window) {
    if (destination_offset < 0 || source_start < 0) return {HK_LOAD_CANNOT_OPEN, 0};
    auto files = OpenForLoad(source, destination);
    if (!files) return {HK_LOAD_CANNOT_OPEN, 0};
    const uint64_t ss = files->source_size;
    const uint64_t ds = files->destination_size;
    auto src_map = sys::Mapping::Create(files->source, ss, false);
    auto dst_map = sys::Mapping::Create(files->destination, ds, true);
    files->source.Close();
    files->destination.Close();
    if (!src_map || !dst_map) return {HK_LOAD_CANNOT_OPEN, 0};

    Progress progress(window);
    BinaryLoadResult result;
    const uint64_t d = static_cast<uint64_t>(destination_offset);
    const uint64_t s = static_cast<uint64_t>(source_start);
    const auto lane = LaneOf(lane_code);
    // An offset past the end of its file or an unknown lane code skips the copy but still finishes
    // the progress and returns the default result.
    if (d <= ds && s <= ss && lane) {
        const uint64_t w = WindowSize(ss, ds);
        // One destination window needs more source when a lane is picked: taking 1 byte of every 2
        // doubles it.
        const uint64_t source_window = w * lane->group / lane->taken;
        const uint64_t first = FirstLaneOffset(*lane, s);
        const uint64_t total = std::min(LaneBytes(*lane, first, ss), ds - d);
        for (uint64_t done = 0; done < total;) {
            const uint64_t chunk = std::min(w, total - done);
            const uint64_t src_pos = first + done / lane->taken * lane->group;
            // Position of the last source byte needed. With group 4, taken 2, first 0 and a chunk
            // of 6, the bytes come from 0, 1, 4, 5, 8 and 9, and this gives 5 / 2 * 4 + 5 % 2 = 9.
            const uint64_t src_last = first + (done + chunk - 1) / lane->taken * lane->group +
                                      (done + chunk - 1) % lane->taken;
            const uint64_t src_base = src_pos / source_window * source_window;
            const uint64_t dst_pos = d + done;
            // Views start at a window multiple, and the pointer then steps forward by the
            // remainder. With w 65536 and dst_pos 100000 the base is 65536 and the step 34464.
            const uint64_t dst_base = dst_pos / w * w;
            progress.Report(src_pos, ss);
            auto in = sys::View::Map(*src_map, src_base, src_last + 1 - src_base);
            auto out = sys::View::Map(*dst_map, dst_base, dst_pos + chunk - dst_base);
            if (!in || !out) return {HK_LOAD_CANNOT_OPEN, 0};

            const uint8_t* from = in->data() + (src_pos - src_base);
            uint8_t* to = out->data() + (dst_pos - dst_base);
            if (lane->group == 1) {
                std::memcpy(to, from, chunk);
            } else {
                // done is a multiple of taken, so each chunk starts at a group's lane part.
                for (uint64_t i = 0; i < chunk; ++i) {
                    to[i] = from[i / lane->taken * lane->group + i % lane->taken];
                }
            }
            if (sum) result.sum += static_cast<uint32_t>(SumBytes(to, chunk));
            out->Flush();
            done += chunk;
        }
    }
    progress.Finish();
    return result;
}

}  // namespace hk
