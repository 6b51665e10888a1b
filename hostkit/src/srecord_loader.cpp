// Motorola S-record loader: S1, S2 and S3 data records; other S lines are skipped.
#include "hex_digits.h"
#include "hostkit/hostkit.h"
#include "loaders.h"
#include "progress.h"
#include "text_load.h"
#include "win32/text_stream.h"

namespace hk {

int LoadSRecordFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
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
    char line[sys::TextReader::kLineBuffer];
    size_t length = 0;
    uint8_t bytes[256];

    while (reader.GetLine(line, length)) {
        progress.Report(reader.position(), files->source_size);
        if (line[0] == '\n') continue;
        if (line[0] != 'S') {
            result = HK_LOAD_BAD_RECORD;
            break;
        }
        if (line[1] < '1' || line[1] > '3') continue;
        size_t address_length = static_cast<size_t>(line[1] - '0') + 1;
        size_t text = length;
        while (text > 0 && line[text - 1] == '\n') --text;

        uint8_t count = 0;
        if (text < 4 || !HexByte(line + 2, count)) {
            result = HK_LOAD_BAD_RECORD;
            break;
        }
        if (count == 0) continue;
        // The count covers the address, the data and the checksum, and must fit the line.
        if (count < address_length + 1 || text < 4 + 2 * static_cast<size_t>(count)) {
            result = HK_LOAD_BAD_RECORD;
            break;
        }
        uint8_t sum = count;
        bool digits = true;
        for (size_t i = 0; i < count && digits; ++i) {
            digits = HexByte(line + 4 + 2 * i, bytes[i]);
            sum += bytes[i];
        }
        if (!digits) {
            result = HK_LOAD_BAD_RECORD;
            break;
        }
        if (sum != 0xFF) result = HK_LOAD_CHECKSUM;

        uint32_t address = 0;
        for (size_t i = 0; i < address_length; ++i) address = address << 8 | bytes[i];
        record.LowerAddress(address);
        size_t data = count - address_length - 1;
        out.Put(address, std::span<const uint8_t>(bytes + address_length, data));
    }
    bool written = out.Finish();
    progress.Finish();
    return written ? result : HK_LOAD_CANNOT_OPEN;
}

}  // namespace hk
