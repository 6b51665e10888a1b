// Intel HEX writer: 16-byte data records addressed by buffer offset, extended linear address
// records at every 64 KiB boundary, CRLF line endings.
#include "block_reader.h"
#include "hex_digits.h"
#include "progress.h"
#include "win32/text_stream.h"
#include "writers.h"

namespace hk {

int SaveIntelHexFile(const sys::Path& buffer, const sys::Path& output, void* window) {
    SaveFiles files;
    if (OpenForSave(buffer, output, files) != SaveOpen::kOk) return 1;
    auto size = files.buffer.Size();
    // Offsets past 4 GiB cannot be expressed in the records.
    if (!size || *size > 0x100000000ull) return 1;

    Progress progress(window);
    sys::TextWriter out(files.output);
    BlockReader in(files.buffer);
    uint32_t extended = 0;
    uint64_t position = 0;
    uint8_t data[16];
    char line[64];
    for (;;) {
        progress.Report(position, *size);
        uint32_t upper = static_cast<uint32_t>(position >> 16);
        if (upper != extended) {
            extended = upper;
            uint8_t rec[6] = {0x02,
                              0x00,
                              0x00,
                              0x04,
                              static_cast<uint8_t>(upper >> 8),
                              static_cast<uint8_t>(upper)};
            uint8_t sum = 0;
            char* p = line;
            *p++ = ':';
            for (uint8_t b : rec) p = PutHexByte(p, b), sum += b;
            p = PutHexByte(p, static_cast<uint8_t>(-sum));
            *p++ = '\n';
            out.Put({line, static_cast<size_t>(p - line)});
        }
        size_t n = in.Read(data, sizeof data);
        uint16_t low = static_cast<uint16_t>(position);
        uint8_t sum = static_cast<uint8_t>(n + (low >> 8) + (low & 0xFF));
        char* p = line;
        *p++ = ':';
        p = PutHexByte(p, static_cast<uint8_t>(n));
        p = PutHexByte(p, static_cast<uint8_t>(low >> 8));
        p = PutHexByte(p, static_cast<uint8_t>(low));
        p = PutHexByte(p, 0x00);
        for (size_t i = 0; i < n; ++i) p = PutHexByte(p, data[i]), sum += data[i];
        p = PutHexByte(p, static_cast<uint8_t>(-sum));
        *p++ = '\n';
        out.Put({line, static_cast<size_t>(p - line)});
        position += n;
        if (n < sizeof data) break;
    }
    out.Put(":00000001FF");
    bool ok = out.Flush();
    progress.Finish();
    return ok ? 0 : 1;
}

}  // namespace hk
