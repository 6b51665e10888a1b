#include "debug_core.h"

namespace sim::swd {
using namespace scs;

void DebugCore::PowerOn() {
    control_ = demcr_ = dfsr_ = dcrdr_ = prigroup_ = 0;
    halted_ = inReset_ = retired_ = regReady_ = resumed_ = false;
    haltAtNs_ = 0;
    resetSeen_ = true;
    regs_.fill(0);
    units_.Reset();
}

void DebugCore::HoldInReset() {
    inReset_ = true;
    halted_ = false;
    resetSeen_ = true;
}

void DebugCore::LeaveReset(uint32_t sp, uint32_t pc) {
    inReset_ = false;
    resetSeen_ = true;
    regs_.fill(0);
    regs_[13] = regs_[17] = sp;
    regs_[15] = pc & ~1u;
    regs_[16] = 0x01000000;
    halted_ = false;
    if ((control_ & kCDebugEn) && (demcr_ & kVcCoreReset) && !haltRefused_) {
        halted_ = true;
        haltAtNs_ = 0;
        control_ |= kCHalt;
        dfsr_ |= 1u << 3;  // VCATCH
    } else if ((control_ & kCDebugEn) && (control_ & kCHalt)) {
        TryHalt();
    } else {
        retired_ = true;
    }
}

void DebugCore::TryHalt() {
    if (haltRefused_ || inReset_) return;
    if (!halted_) dfsr_ |= 1u << 0;  // HALTED
    halted_ = true;
    haltAtNs_ = 0;
}

bool DebugCore::TakeResume() {
    const bool r = resumed_;
    resumed_ = false;
    return r;
}

void DebugCore::StopAtBreakpoint(uint64_t atNs) {
    halted_ = true;
    haltAtNs_ = atNs;
    control_ |= kCHalt;
    dfsr_ |= 1u << 1;  // BKPT
}

bool DebugCore::StopAtFault(uint64_t atNs) {
    constexpr uint32_t kVcHardErr = 1u << 10;
    if (!(demcr_ & kVcHardErr)) return false;
    halted_ = true;
    haltAtNs_ = atNs;
    control_ |= kCHalt;
    dfsr_ |= 1u << 3;  // VCATCH
    return true;
}

uint32_t DebugCore::Read(uint32_t addr, uint64_t nowNs) {
    switch (addr) {
        case kCpuid:
            return cpuid_;
        case kAircr:
            return 0xFA050000u | prigroup_ << 8;
        case kDfsr:
            return dfsr_;
        case kDhcsr: {
            uint32_t v = control_ & 0xF;
            if (halted_ && nowNs >= haltAtNs_) v |= kSHalt;
            if (regReady_) v |= kSRegRdy;
            if (retired_) v |= kSRetire;
            if (resetSeen_ || inReset_) v |= kSResetSt;
            resetSeen_ = false;  // both sticky bits clear when read
            retired_ = false;
            return v;
        }
        case kDcrdr:
            return dcrdr_;
        case kDemcr:
            return demcr_;
        default:
            return 0;
    }
}

ResetRequest DebugCore::Write(uint32_t addr, uint32_t value) {
    switch (addr) {
        case kAircr:
            if ((value >> 16) != kAircrKey) return ResetRequest::kNone;
            prigroup_ = (value >> 8) & 7;
            if (value & kSysResetReq) return ResetRequest::kSystem;
            return value & kVectReset ? ResetRequest::kCore : ResetRequest::kNone;
        case kDfsr:
            dfsr_ &= ~value;
            return ResetRequest::kNone;
        case kDhcsr: {
            if ((value >> 16) != kDhcsrKey) return ResetRequest::kNone;
            control_ = value & 0xF;
            if (!(control_ & kCDebugEn)) {
                halted_ = false;
            } else if (control_ & (kCHalt | kCStep)) {
                if (!halted_)
                    TryHalt();
                else if (control_ & kCStep)
                    retired_ = true;
            } else if (halted_) {
                halted_ = false;  // resume
                retired_ = true;
                resumed_ = true;
            }
            return ResetRequest::kNone;
        }
        case kDcrsr: {
            regReady_ = false;
            if (!halted_) return ResetRequest::kNone;
            const int sel = value & 0x7F;
            if (sel < 32) {
                if (value & (1u << 16)) {
                    regs_[sel] = dcrdr_;
                    if (sel == 13 || sel == 17) regs_[13] = regs_[17] = dcrdr_;  // SP is MSP
                } else {
                    dcrdr_ = regs_[sel];
                }
            }
            regReady_ = true;
            return ResetRequest::kNone;
        }
        case kDcrdr:
            dcrdr_ = value;
            return ResetRequest::kNone;
        case kDemcr:
            demcr_ = value & 0x010F07F1;
            return ResetRequest::kNone;
        default:
            return ResetRequest::kNone;
    }
}

}  // namespace sim::swd
