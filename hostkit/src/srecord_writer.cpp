// S-record writer: an S0 header, S3 records of 16 bytes addressed by buffer offset, S7 end.
#include "hex_digits.h"
#include "text_save.h"
#include "writers.h"

namespace hk {

int SaveSRecordFile(const sys::Path& buffer, const sys::Path& output, void* window) {
    auto records = [](uint64_t position, std::span<const uint8_t> data, sys::TextWriter& out) {
        char line[64];
        auto address = static_cast<uint32_t>(position);
        uint8_t count = static_cast<uint8_t>(data.size() + 5);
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
        for (uint8_t b : data) p = PutHexByte(p, b), sum += b;
        p = PutHexByte(p, static_cast<uint8_t>(~sum));
        *p++ = '\n';
        out.Put({line, static_cast<size_t>(p - line)});
    };
    return SaveTextRecords(buffer, output, window, "S00600004844521B\n", "S70500000000FA", records);
}

}  // namespace hk
