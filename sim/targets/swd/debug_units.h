// The core's breakpoint unit (FPB; BPU on ARMv6-M) and its data watchpoint and trace unit (DWT)
// as a debugger sees their registers, sized by the core type that the CPUID names: comparator
// counts and revision in FP_CTRL and DWT_CTRL, the key-guarded FPB enable, the remap register
// where the core has one, and comparators that keep what is written. The model runs no code, so
// no comparator ever matches.
#pragma once

#include <array>
#include <cstdint>

namespace sim::swd {

namespace dbgunit {
constexpr uint32_t kDwtBase = 0xE0001000, kFpbBase = 0xE0002000, kUnitBytes = 0x1000;
constexpr uint32_t kFpCtrl = 0x000, kFpRemap = 0x004, kFpComp0 = 0x008;
constexpr uint32_t kDwtCtrl = 0x000, kDwtCyccnt = 0x004, kDwtComp0 = 0x020;
constexpr uint32_t kFpEnable = 1u << 0, kFpKey = 1u << 1;
}  // namespace dbgunit

// What one core type has: FP_CTRL's read-only part (comparator counts, revision), whether
// FP_REMAP exists, DWT_CTRL's read-only part (comparator count, missing features), and whether
// its units are the reduced ARMv6-M ones (BPU, DWT without counters).
struct CoreUnits {
    uint16_t partNo;  // CPUID bits 15..4
    uint32_t fpCtrl;
    bool fpRemap;
    uint32_t dwtCtrl;
    bool armv6m;
};

class DebugUnits {
  public:
    explicit DebugUnits(uint32_t cpuid);

    static bool Owns(uint32_t addr);
    uint32_t Read(uint32_t addr) const;
    void Write(uint32_t addr, uint32_t value);
    // Power-on reset (a system reset leaves the debug units as they are).
    void Reset();

    int CodeComparators() const;  // instruction address comparators of the FPB
    int DwtComparators() const;

  private:
    static constexpr int kMaxFpComparators = 8 + 15, kMaxDwtComparators = 4;
    int FpComparators() const;  // code and literal ones
    bool FpbV2() const { return (units_.fpCtrl >> 28) == 1; }

    CoreUnits units_;
    bool fpEnabled_ = false;
    uint32_t fpRemap_ = 0;
    std::array<uint32_t, kMaxFpComparators> fpComp_{};
    uint32_t dwtCtrl_ = 0, dwtCyccnt_ = 0;
    struct DwtComparator {
        uint32_t comp = 0, mask = 0, function = 0;
    };
    std::array<DwtComparator, kMaxDwtComparators> dwt_{};
};

}  // namespace sim::swd
