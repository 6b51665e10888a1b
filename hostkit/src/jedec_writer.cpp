#include "jedec_writer.h"

#include <cstdio>
#include <string>
#include <vector>

#include "block_reader.h"
#include "list_paths.h"
#include "win32/text_stream.h"

namespace hk {
namespace {

std::string Format(const char* format, unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Number of vectors in a vector buffer: its characters up to the first "." or its end.
uint64_t CountVectors(const sys::File& file, unsigned pins) {
    if (pins == 0) return 0;
    BlockReader in(file);
    uint64_t chars = 0;
    uint8_t c = 0;
    while (in.Read(&c, 1) == 1 && c != '.') ++chars;
    return chars / pins;
}

}  // namespace

int SaveJedecFile(const hk_wchar* buffers, const sys::Path& output, uint32_t fuse_count,
                  const DeviceRecord& record) {
    PathList list = SplitPathList(buffers);
    std::optional<sys::File> files[3];
    for (size_t i = 0; i < 3; ++i) {
        if (list.paths[i]) files[i] = sys::File::Open(*list.paths[i], sys::Access::Read);
    }
    if (!files[0]) return 1;
    auto fuse_size = files[0]->Size();
    if (!fuse_size || *fuse_size < fuse_count) return 1;
    // Opened after the buffers, so that the output is never emptied while it may be one of them.
    auto out_file = sys::File::Open(output, sys::Access::OpenAlways);
    if (!out_file) return 1;
    auto out_id = out_file->Id();
    for (const auto& file : files) {
        if (file && (!out_id || file->Id() == out_id)) return 1;
    }
    if (!out_file->Resize(0)) return 1;

    const unsigned pins = record.PinCount();
    const unsigned per_line = record.FusesPerLine() ? record.FusesPerLine() : 32;
    const uint64_t vectors = files[1] ? CountVectors(*files[1], pins) : 0;

    sys::TextWriter out(*out_file);
    out.Put("\x02MODEL      : DORAPLEX\n");
    out.Put("TITLE      : " + output.Narrow() + "\n\n");
    out.Put("DD " + record.DevName() + "*\n");
    out.Put("DM " + record.MakerText() + "*\n");
    out.Put(Format("QP%lu*\n", pins));
    out.Put(Format("QF%06lu*\n", fuse_count));
    out.Put(Format("QV%lu*\n", static_cast<unsigned long>(vectors)));
    out.Put("F0*\n");

    BlockReader fuses(*files[0]);
    std::vector<uint8_t> line(per_line);
    std::string text;
    uint32_t checksum = 0;
    // 64 bits, so that the step past the last line cannot wrap below fuse_count.
    for (uint64_t first = 0; first < fuse_count; first += per_line) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(per_line, fuse_count - first));
        fuses.Read(line.data(), n);
        text = Format("L%06lu ", static_cast<unsigned long>(first));
        for (size_t i = 0; i < n; ++i) {
            unsigned bit = line[i] & 1;
            text += static_cast<char>('0' + bit);
            checksum += bit << ((first + i) % 8);
        }
        out.Put(text + "*\n");
    }
    if (files[1]) {
        BlockReader in(*files[1]);
        std::vector<uint8_t> chars(pins);
        for (uint64_t v = 1; v <= vectors; ++v) {
            in.Read(chars.data(), pins);
            text = Format("V%06lu ", static_cast<unsigned long>(v));
            text.append(chars.begin(), chars.end());
            out.Put(text + "*\n");
        }
    }
    out.Put(Format("C%04lX*\n", checksum & 0xFFFF));
    out.Put("\x03");
    return out.Flush() ? 0 : 1;
}

}  // namespace hk
