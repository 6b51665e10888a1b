// S-record writer: an S0 header, S3 records of 16 bytes addressed by buffer offset, S7 end.
#include "block_reader.h"
#include "hex_digits.h"
#include "progress.h"
#include "win32/text_stream.h"
#include "writers.h"

namespace hk {

int SaveSRecordFile(const sys::Path& buffer, const sys::Path& output, void* window) {
    SaveFiles files;
    if (OpenForSave(buffer, output, files) != SaveOpen::kOk) return 1;
    auto size = files.buffer.Size();
    if (!size || *size > 0x100000000ull) return 1;

    Progress progress(window);
    sys::TextWriter out(files.output);
    BlockReader in(files.buffer);
    out.Put("S00600004844521B\n");
    uint64_t position = 0;
    uint8_t data[16];
    char line[64];
    for (;;) {
        progress.Report(position, *size);
        size_t n = in.Read(data, sizeof data);
        auto address = static_cast<uint32_t>(position);
        uint8_t count = static_cast<uint8_t>(n + 5);
        uint8_t sum = count;
        char* p = line;
        *p++ = 'S';
        *p++ = '3';
        p = PutHexByte(p, count);
        for (int shift = 24; shift >= 0; shift -= 8) {
            auto b = static_cast<uint8_t>(address >> shift);
            p = PutHexByte(p, b);
            sum += b;
        }
        for (size_t i = 0; i < n; ++i) p = PutHexByte(p, data[i]), sum += data[i];
        p = PutHexByte(p, static_cast<uint8_t>(~sum));
        *p++ = '\n';
        out.Put({line, static_cast<size_t>(p - line)});
        position += n;
        if (n < sizeof data) break;
    }
    out.Put("S70500000000FA");
    bool ok = out.Flush();
    progress.Finish();
    return ok ? 0 : 1;
}

}  // namespace hk
