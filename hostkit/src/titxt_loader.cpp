// TI-TXT loader: "@address" lines, lines of blank-separated hex bytes, and "q" at the end.
#include "hex_digits.h"
#include "hostkit/hostkit.h"
#include "loaders.h"
#include "positioned_writer.h"
#include "progress.h"
#include "text_load.h"
#include "win32/text_stream.h"

namespace hk {

int LoadTiTxtFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
                  int64_t destination_offset, DeviceRecord& record, void* window) {
    record.SetLowAddress(0xFFFFFFFF);
    if (source_start < 0 || destination_offset < 0) return HK_LOAD_CANNOT_OPEN;
    auto files = OpenTextLoad(source, destination);
    if (!files) return HK_LOAD_CANNOT_OPEN;

    Progress progress(window);
    sys::TextReader reader(files->source);
    PositionedWriter out(files->destination);
    const auto size = static_cast<int64_t>(files->destination_size);
    // Before the first "@" line the data goes from position 0; after one, bytes below the
    // source start (positions below the destination offset) are dropped.
    int64_t position = 0;
    int64_t lowest = 0;
    char line[sys::TextReader::kLineBuffer];
    size_t length = 0;

    while (reader.GetLine(line, length)) {
        progress.ReportAlways(reader.position(), files->source_size);
        if (line[0] == 'q') break;
        if (line[0] == '@') {
            uint64_t address = 0;
            for (const char* p = line + 1; kHexValue[static_cast<uint8_t>(*p)] >= 0; ++p) {
                address = address << 4 | static_cast<uint64_t>(kHexValue[static_cast<uint8_t>(*p)]);
                if (address > 0xFFFFFFFFull) address = 0xFFFFFFFFull + 1;
            }
            if (address <= 0xFFFFFFFFull) record.LowerAddress(static_cast<uint32_t>(address));
            position = static_cast<int64_t>(address) - source_start + destination_offset;
            lowest = destination_offset;
            continue;
        }
        size_t fields = (length + 1) / 3;
        for (size_t i = 0; i < fields; ++i, ++position) {
            if (position >= size) break;
            uint8_t value = 0;
            if (!HexByte(line + 3 * i, value)) break;
            if (position < lowest) continue;
            out.Write(static_cast<uint64_t>(position), std::span<const uint8_t>(&value, 1));
        }
    }
    bool written = out.Flush();
    progress.Finish();
    return written ? HK_LOAD_OK : HK_LOAD_CANNOT_OPEN;
}

}  // namespace hk
