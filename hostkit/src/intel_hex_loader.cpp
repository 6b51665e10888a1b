// Intel HEX loader: data (00), end (01), extended segment (02) and linear (04) address records.
#include <cstring>

#include "hex_digits.h"
#include "hostkit/hostkit.h"
#include "loaders.h"
#include "progress.h"
#include "text_load.h"
#include "win32/text_stream.h"

namespace hk {
namespace {

// Length of the record text, without the line ending.
size_t RecordLength(const char* line, size_t length) {
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
    return length;
}

}  // namespace

int LoadIntelHexFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
                     int64_t destination_offset, DeviceRecord& record, void* window) {
    record.SetLowAddress(0xFFFFFFFF);
    if (source_start < 0 || destination_offset < 0) return HK_LOAD_CANNOT_OPEN;
    auto files = OpenTextLoad(source, destination);
    if (!files) return HK_LOAD_CANNOT_OPEN;

    Progress progress(window);
    sys::TextReader reader(files->source);
    AddressedWriter out(*files, static_cast<uint64_t>(source_start),
                        static_cast<uint64_t>(destination_offset));
    int result = HK_LOAD_OK;
    uint32_t linear = 0;
    uint32_t segment = 0;
    char line[sys::TextReader::kLineBuffer];
    size_t length = 0;
    uint8_t bytes[256];

    while (reader.GetLine(line, length)) {
        progress.Report(reader.position(), files->source_size);
        size_t text = RecordLength(line, length);
        uint8_t head[4];
        if (line[0] != ':' || text < 9 || !HexByte(line + 1, head[0]) ||
            !HexByte(line + 3, head[1]) || !HexByte(line + 5, head[2]) ||
            !HexByte(line + 7, head[3])) {
            result = HK_LOAD_BAD_RECORD;
            continue;
        }
        size_t count = head[0];
        uint8_t type = head[3];
        if (type == 0x01) break;
        if (type == 0x03 || type == 0x05) continue;
        if (type > 0x05 || text < 11 + 2 * count ||
            ((type == 0x02 || type == 0x04) && count != 2)) {
            result = HK_LOAD_BAD_RECORD;
            continue;
        }
        uint8_t sum = head[0] + head[1] + head[2] + head[3];
        bool digits = true;
        for (size_t i = 0; i <= count && digits; ++i) {
            digits = HexByte(line + 9 + 2 * i, bytes[i]);
            sum += bytes[i];
        }
        if (!digits) {
            result = HK_LOAD_BAD_RECORD;
            continue;
        }
        if (sum != 0) result = HK_LOAD_CHECKSUM;

        uint32_t value = count == 2 ? static_cast<uint32_t>(bytes[0] << 8 | bytes[1]) : 0;
        if (type == 0x02) {
            segment = value;
        } else if (type == 0x04) {
            linear = value;
        } else {
            uint32_t address = (linear << 16) + (segment << 4) + (head[1] << 8 | head[2]);
            record.LowerAddress(address);
            out.Put(address, std::span<const uint8_t>(bytes, count));
        }
    }
    bool written = out.Finish();
    progress.Finish();
    return written ? result : HK_LOAD_CANNOT_OPEN;
}

}  // namespace hk
