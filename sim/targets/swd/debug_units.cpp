#include "debug_units.h"

namespace sim::swd {
using namespace dbgunit;

namespace {
// The units each core type is built with (its technical reference manual's configuration; the
// ARMv6-M cores at their largest).
constexpr CoreUnits kCoreUnits[] = {
    // Cortex-M0
    {.partNo = 0xC20,
     .fpCtrl = 0x00000040,
     .fpRemap = false,
     .dwtCtrl = 0x20000000,
     .armv6m = true},
    // Cortex-M0+
    {.partNo = 0xC60,
     .fpCtrl = 0x00000040,
     .fpRemap = false,
     .dwtCtrl = 0x20000000,
     .armv6m = true},
    // Cortex-M3
    {.partNo = 0xC23,
     .fpCtrl = 0x00000260,
     .fpRemap = true,
     .dwtCtrl = 0x40000000,
     .armv6m = false},
    // Cortex-M4
    {.partNo = 0xC24,
     .fpCtrl = 0x00000260,
     .fpRemap = true,
     .dwtCtrl = 0x40000000,
     .armv6m = false},
    // Cortex-M7: FPB revision 2, no remap
    {.partNo = 0xC27,
     .fpCtrl = 0x10000080,
     .fpRemap = false,
     .dwtCtrl = 0x40000000,
     .armv6m = false},
};

CoreUnits UnitsOf(uint32_t cpuid) {
    const uint16_t partNo = (cpuid >> 4) & 0xFFF;
    for (const CoreUnits& u : kCoreUnits)
        if (u.partNo == partNo) return u;
    return {.partNo = partNo, .fpCtrl = 0, .fpRemap = false, .dwtCtrl = 0, .armv6m = true};
}

// Writable bits: FP_COMPn (v1 and the BPU: REPLACE, COMP, ENABLE; v2: BPADDR, BE), FP_REMAP,
// DWT_CTRL's enables (ARMv7-M), DWT_MASKn and DWT_FUNCTIONn.
constexpr uint32_t kFpCompV1 = 0xDFFFFFFD, kFpCompV2 = 0xFFFFFFFF, kFpRemapBits = 0x1FFFFFE0;
constexpr uint32_t kFpRemapSupported = 1u << 29;
constexpr uint32_t kDwtCtrlBits = 0x007F1FFF, kDwtMaskBits = 0x1F;
constexpr uint32_t kDwtFunctionV7 = 0x000FFDAF, kDwtFunctionV6 = 0xF;
}  // namespace

DebugUnits::DebugUnits(uint32_t cpuid) : units_(UnitsOf(cpuid)) {}

bool DebugUnits::Owns(uint32_t addr) {
    return (addr >= kDwtBase && addr - kDwtBase < kUnitBytes) ||
           (addr >= kFpbBase && addr - kFpbBase < kUnitBytes);
}

void DebugUnits::Reset() {
    fpEnabled_ = false;
    fpRemap_ = 0;
    fpComp_.fill(0);
    dwtCtrl_ = dwtCyccnt_ = 0;
    dwt_.fill({});
}

int DebugUnits::CodeComparators() const {
    return static_cast<int>(((units_.fpCtrl >> 8) & 0x70) | ((units_.fpCtrl >> 4) & 0xF));
}

int DebugUnits::FpComparators() const {
    return CodeComparators() + static_cast<int>((units_.fpCtrl >> 8) & 0xF);
}

int DebugUnits::DwtComparators() const {
    return static_cast<int>(units_.dwtCtrl >> 28);
}

uint32_t DebugUnits::Read(uint32_t addr) const {
    if (addr >= kFpbBase) {
        const uint32_t off = addr - kFpbBase;
        if (off == kFpCtrl) return units_.fpCtrl | (fpEnabled_ ? kFpEnable : 0);
        if (off == kFpRemap) return units_.fpRemap ? kFpRemapSupported | fpRemap_ : 0;
        const uint32_t n = (off - kFpComp0) / 4;
        if (off >= kFpComp0 && n < static_cast<uint32_t>(FpComparators())) return fpComp_[n];
        return 0;
    }
    const uint32_t off = addr - kDwtBase;
    if (off == kDwtCtrl) return units_.dwtCtrl | dwtCtrl_;
    if (off == kDwtCyccnt) return dwtCyccnt_;
    const uint32_t n = (off - kDwtComp0) / 16;
    if (off < kDwtComp0 || n >= static_cast<uint32_t>(DwtComparators())) return 0;
    switch (off % 16) {
        case 0:
            return dwt_[n].comp;
        case 4:
            return dwt_[n].mask;
        case 8:
            return dwt_[n].function;  // MATCHED stays clear: nothing runs
        default:
            return 0;
    }
}

void DebugUnits::Write(uint32_t addr, uint32_t value) {
    if (addr >= kFpbBase) {
        const uint32_t off = addr - kFpbBase;
        if (off == kFpCtrl) {
            // Ignored without the key, and by a core without the unit.
            if ((value & kFpKey) && FpComparators() > 0) fpEnabled_ = value & kFpEnable;
        } else if (off == kFpRemap) {
            if (units_.fpRemap) fpRemap_ = value & kFpRemapBits;
        } else if (const uint32_t n = (off - kFpComp0) / 4;
                   off >= kFpComp0 && n < static_cast<uint32_t>(FpComparators())) {
            fpComp_[n] = value & (FpbV2() ? kFpCompV2 : kFpCompV1);
        }
        return;
    }
    const uint32_t off = addr - kDwtBase;
    if (units_.armv6m) {
        if (off == kDwtCtrl || off == kDwtCyccnt) return;  // no counters, no enables
    } else if (off == kDwtCtrl) {
        dwtCtrl_ = value & kDwtCtrlBits;
        return;
    } else if (off == kDwtCyccnt) {
        dwtCyccnt_ = value;
        return;
    }
    const uint32_t n = (off - kDwtComp0) / 16;
    if (off < kDwtComp0 || n >= static_cast<uint32_t>(DwtComparators())) return;
    switch (off % 16) {
        case 0:
            dwt_[n].comp = value;
            break;
        case 4:
            dwt_[n].mask = value & kDwtMaskBits;
            break;
        case 8:
            dwt_[n].function = value & (units_.armv6m ? kDwtFunctionV6 : kDwtFunctionV7);
            break;
        default:
            break;
    }
}

}  // namespace sim::swd
