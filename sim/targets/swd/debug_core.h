// The Cortex-M core as the debugger sees it through the system control space: DHCSR with its
// key, halt and reset status, DEMCR vector catch, AIRCR reset requests (the system's, or the
// core's alone), DCRSR/DCRDR register transfers, CPUID and DFSR; and the breakpoint and
// watchpoint units of its core type (debug_units.h). When the debugger lets it run, the chip
// runs its code (core_runner.h) and tells it where that ended.
#pragma once

#include <array>
#include <cstdint>

#include "debug_units.h"

namespace sim::swd {

namespace scs {
constexpr uint32_t kCpuid = 0xE000ED00, kAircr = 0xE000ED0C, kDfsr = 0xE000ED30;
constexpr uint32_t kDhcsr = 0xE000EDF0, kDcrsr = 0xE000EDF4, kDcrdr = 0xE000EDF8;
constexpr uint32_t kDemcr = 0xE000EDFC;
constexpr uint32_t kDhcsrKey = 0xA05F, kAircrKey = 0x05FA;
constexpr uint32_t kCDebugEn = 1u << 0, kCHalt = 1u << 1, kCStep = 1u << 2;
constexpr uint32_t kSRegRdy = 1u << 16, kSHalt = 1u << 17, kSRetire = 1u << 24;
constexpr uint32_t kSResetSt = 1u << 25;
constexpr uint32_t kVcCoreReset = 1u << 0;
constexpr uint32_t kSysResetReq = 1u << 2, kVectReset = 1u << 0;
}  // namespace scs

// What an AIRCR write asks for: SYSRESETREQ resets the system, VECTRESET the core alone.
enum class ResetRequest { kNone, kCore, kSystem };

class DebugCore {
  public:
    DebugCore(uint32_t cpuid, bool haltRefused)
        : cpuid_(cpuid), haltRefused_(haltRefused), units_(cpuid) {}

    uint32_t Read(uint32_t addr, uint64_t nowNs = 0);
    ResetRequest Write(uint32_t addr, uint32_t value);
    // The debugger let a halted core run (true once per resume); the chip then runs it.
    bool TakeResume();
    // How a run that the chip made ended: at a breakpoint (halted from atNs on, DFSR BKPT),
    // or not at all (user code or a fault handler runs on until the debugger halts it).
    void StopAtBreakpoint(uint64_t atNs);
    // A fault in the run that a vector catch of DEMCR takes (halted from atNs on, DFSR VCATCH);
    // false when none does and the fault handler runs.
    bool StopAtFault(uint64_t atNs);
    uint32_t Demcr() const { return demcr_; }
    std::array<uint32_t, 32>& Registers() { return regs_; }
    DebugUnits& Units() { return units_; }
    void PowerOn();
    // The core leaves reset and fetches its stack pointer and reset vector.
    void LeaveReset(uint32_t sp, uint32_t pc);
    void HoldInReset();
    bool Halted() const { return halted_; }
    bool InReset() const { return inReset_; }
    uint32_t Register(int index) const { return regs_[index & 31]; }

  private:
    void TryHalt();

    const uint32_t cpuid_;
    const bool haltRefused_;
    DebugUnits units_;
    uint32_t control_ = 0;  // DHCSR bits 3..0 as written
    bool halted_ = false, inReset_ = false, resetSeen_ = false, retired_ = false;
    bool regReady_ = false, resumed_ = false;
    uint64_t haltAtNs_ = 0;  // a breakpoint's halt shows from then on
    uint32_t demcr_ = 0, dfsr_ = 0, dcrdr_ = 0, prigroup_ = 0;
    std::array<uint32_t, 32> regs_{};
};

}  // namespace sim::swd
