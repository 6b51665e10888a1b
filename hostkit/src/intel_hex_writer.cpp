// Intel HEX writer: 16-byte data records addressed by buffer offset, extended linear address
// records at every 64 KiB boundary, CRLF line endings.
#include "hex_digits.h"
#include "text_save.h"
#include "writers.h"

namespace hk {

int SaveIntelHexFile(const sys::Path& buffer, const sys::Path& output, void* window) {
    uint32_t extended = 0;
    auto records = [&](uint64_t position, std::span<const uint8_t> data, sys::TextWriter& out) {
        char line[64];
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
        size_t n = data.size();
        uint16_t low = static_cast<uint16_t>(position);
        uint8_t sum = static_cast<uint8_t>(n + (low >> 8) + (low & 0xFF));
        char* p = line;
        *p++ = ':';
        p = PutHexByte(p, static_cast<uint8_t>(n));
        p = PutHexByte(p, static_cast<uint8_t>(low >> 8));
        p = PutHexByte(p, static_cast<uint8_t>(low));
        p = PutHexByte(p, 0x00);
        for (uint8_t b : data) p = PutHexByte(p, b), sum += b;
        p = PutHexByte(p, static_cast<uint8_t>(-sum));
        *p++ = '\n';
        out.Put({line, static_cast<size_t>(p - line)});
    };
    return SaveTextRecords(buffer, output, window, "", ":00000001FF", records);
}

}  // namespace hk
