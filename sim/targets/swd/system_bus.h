// The chip's system bus as the MEM-AP reaches it: accesses that may fail (a bus error) or
// stall (done later in simulated time).
#pragma once

#include <cstdint>

namespace sim::swd {

struct BusReply {
    bool ok = true;
    uint32_t value = 0;   // read data, right-aligned to the access size
    uint64_t doneNs = 0;  // when the access completes; the AP answers WAIT until then
    // A running core idles here (its run ends, resumable) until doneNs, or for an event when
    // doneNs is 0.
    bool wait = false;
};

inline bool In(uint32_t addr, uint32_t base, uint32_t bytes) {
    return addr >= base && addr - base < bytes;
}
// The low size bytes of a bus word.
inline uint32_t SizeMask(int size) {
    return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}
// size bytes of memory as the bus sees them: little-endian.
inline uint32_t LoadLe(const uint8_t* p, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}
inline void StoreLe(uint8_t* p, int size, uint32_t v) {
    for (int i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class BusTarget {
  public:
    virtual ~BusTarget() = default;
    // size is 1, 2 or 4 bytes; addr is aligned to it.
    virtual BusReply Read(uint32_t addr, int size, uint64_t nowNs) = 0;
    virtual BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) = 0;
};

}  // namespace sim::swd
