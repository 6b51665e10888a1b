#include "mem_ap.h"

#include <algorithm>

namespace sim::swd {
using namespace apreg;

namespace {
constexpr uint32_t kCswDeviceEn = 1u << 6, kCswTrInProg = 1u << 7;
constexpr uint32_t kCswWritable = 0xFF000F07 | 0x30;
}  // namespace

void MemAp::Reset() {
    csw_ = 0x03000002;
    tar_ = 0;
    busyUntil_ = 0;
    systemPowered_ = false;
}

MemAp::Result MemAp::Read(uint8_t addr, uint64_t nowNs) {
    switch (addr) {
        case kCsw:
            return {true, csw_ | kCswDeviceEn | (Busy(nowNs) ? kCswTrInProg : 0)};
        case kTar:
            return {true, tar_};
        case kDrw:
            return Access(tar_, false, 0, nowNs, true);
        case kCfg:
            return {true, 0};
        case kBase:
            return {true, 0xFFFFFFFF};  // legacy format: no debug entries
        case kIdr:
            return {true, chip_.apIdr};
        default:
            if (addr >= kBd0 && addr < kBd0 + 16)
                return Access((tar_ & ~0xFu) | (addr & 0xC), false, 0, nowNs, false);
            return {true, 0};
    }
}

MemAp::Result MemAp::Write(uint8_t addr, uint32_t value, uint64_t nowNs) {
    switch (addr) {
        case kCsw: {
            uint32_t v = value & kCswWritable;
            if ((v & 7) > 2) v = (v & ~7u) | (csw_ & 7);
            if (((v >> 4) & 3) > 1) v &= ~0x30u;  // packed transfers are not implemented
            csw_ = v;
            return {true, 0};
        }
        case kTar:
            tar_ = value;
            return {true, 0};
        case kDrw:
            return Access(tar_, true, value, nowNs, true);
        default:
            if (addr >= kBd0 && addr < kBd0 + 16)
                return Access((tar_ & ~0xFu) | (addr & 0xC), true, value, nowNs, false);
            return {true, 0};
    }
}

MemAp::Result MemAp::Access(uint32_t addr, bool write, uint32_t value, uint64_t nowNs,
                            bool increment) {
    if (!systemPowered_) return {false, 0};
    const int size = increment ? SizeBytes() : 4;
    const uint32_t at = addr & ~static_cast<uint32_t>(size - 1);
    const uint32_t lane = 8 * (at & 3);
    BusReply r;
    if (write) {
        r = bus_.Write(at, size, (value >> lane) & SizeMask(size), nowNs);
    } else {
        r = bus_.Read(at, size, nowNs);
        r.value = size == 4 ? r.value : r.value << lane;
    }
    busyUntil_ = std::max(nowNs, r.doneNs);
    if (increment && ((csw_ >> 4) & 3) == 1) {
        const uint32_t wrap = chip_.tarWrap;
        tar_ = (tar_ & ~(wrap - 1)) | ((tar_ + size) & (wrap - 1));
    }
    return {r.ok, r.ok ? r.value : 0};
}

}  // namespace sim::swd
