// Test checksum plug-in: CalChecksum gives a 64-bit value made from the three Init values.
#include <cstdint>

#include "wide_path.h"

static uint64_t g_value;

PLUGIN_EXPORT int PLUGIN_CALL Init(uint32_t a, uint32_t b, uint32_t c) {
    g_value = (static_cast<uint64_t>(a) << 32 | b) + c;
    return 0;
}

PLUGIN_EXPORT uint64_t PLUGIN_CALL CalChecksum() {
    return g_value;
}
