// Test serial-number plug-in, built once per calling shape (SN_KIND 1 or 2). Its state lives
// in the file "sn_state" of the current directory, since HostKit loads it anew for every call.
// IncSN writes the list file "sn.lst": the serial number big-endian at buffer 0 offset 0x10,
// and its low byte as the low nibble of buffer 1 offset 4.
#include <cstdint>
#include <cstdio>

#include "wide_path.h"

namespace {

uint32_t Load() {
    unsigned value = 0;
    if (FILE* f = std::fopen("sn_state", "r")) {
        if (std::fscanf(f, "%u", &value) != 1) value = 0;
        std::fclose(f);
    }
    return value;
}

void Store(uint32_t value) {
    if (FILE* f = std::fopen("sn_state", "w")) {
        std::fprintf(f, "%u\n", value);
        std::fclose(f);
    }
}

int Increment(uint32_t step) {
    uint32_t sn = Load();
    FILE* f = std::fopen("sn.lst", "w");
    if (!f) return -1;
    std::fprintf(f, "0 10 %02X %02X %02X %02X\n1 4 %02X|0F\n", sn >> 24, (sn >> 16) & 0xFF,
                 (sn >> 8) & 0xFF, sn & 0xFF, sn & 0xFF);
    std::fclose(f);
    Store(sn + step);
    return static_cast<int>(sn);
}

}  // namespace

PLUGIN_EXPORT int PLUGIN_CALL InitSN(uint32_t start, uint32_t b, uint32_t c) {
    Store(start);
    return static_cast<int>(start + 2 * b + 3 * c);
}

#if SN_KIND == 1
PLUGIN_EXPORT int PLUGIN_CALL IncSN(uint32_t step, uint32_t b) {
    return Increment(step) + static_cast<int>(b) * 0;
}
PLUGIN_EXPORT int PLUGIN_CALL PromptSN(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return static_cast<int>(a + 10 * b + 100 * c + 1000 * d);
}
#else
PLUGIN_EXPORT int PLUGIN_CALL IncSN(uint32_t step, uint32_t b, uint32_t c) {
    return Increment(step) + static_cast<int>(b + c) * 0;
}
PLUGIN_EXPORT int PLUGIN_CALL PromptSN(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    return static_cast<int>(a + 10 * b + 100 * c + 1000 * d + 10000 * e);
}
PLUGIN_EXPORT int PLUGIN_CALL BeginProgrammingSN(uint32_t a, uint32_t b, uint32_t c) {
    return static_cast<int>(a + 10 * b + 100 * c);
}
PLUGIN_EXPORT int PLUGIN_CALL FailedProgrammingSN(uint32_t a, uint32_t b, uint32_t c) {
    return static_cast<int>(1000 + a + 10 * b + 100 * c);
}
#endif
