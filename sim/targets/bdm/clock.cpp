#include "clock.h"

namespace sim::bdm {

TargetClock::TargetClock(const ClockSpec& clock, ClockChoice choice) : spec_(clock) {
    if (choice.hz) (spec_.hz ? spec_.hz : spec_.refHz) = choice.hz;
    if (choice.trimStepPpm) spec_.trimStepPpm = choice.trimStepPpm;
    Reset();
}

bool TargetClock::Owns(uint32_t reg) const {
    return Trimmed() && reg != 0 &&
           (reg == spec_.divReg || reg == spec_.trimReg || reg == spec_.fineTrimReg);
}

uint8_t TargetClock::Read(uint32_t reg) const {
    return reg == spec_.divReg ? div_ : reg == spec_.trimReg ? trim_ : fine_;
}

void TargetClock::Write(uint32_t reg, uint8_t value) {
    (reg == spec_.divReg ? div_ : reg == spec_.trimReg ? trim_ : fine_) = value;
    Update();
}

void TargetClock::Reset() {
    div_ = spec_.divReset;
    trim_ = spec_.trimReset;
    fine_ = 0;
    Update();
}

void TargetClock::Update() {
    if (!Trimmed()) {
        hz_ = spec_.hz;
    } else {
        const double steps = trim_ - spec_.trimReset + ((fine_ & 1) ? 0.5 : 0.0);
        const double period = (1.0 + spec_.trimStepPpm * 1e-6 * steps) / spec_.refHz;
        const int divider = div_ >> spec_.divShift & ((1 << spec_.divBits) - 1);
        hz_ = spec_.fllRatio / period / (1 << divider) / spec_.postDivider;
    }
    cycleNs_ = hz_ > 0 ? 1e9 / hz_ : 0;
}

}  // namespace sim::bdm
