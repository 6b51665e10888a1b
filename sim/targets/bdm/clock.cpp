#include "clock.h"

namespace sim::bdm {

TargetClock::TargetClock(const ClockSpec& spec, ClockChoice choice) : spec_(spec) {
    if (choice.hz) (spec_.hz ? spec_.hz : spec_.refHz) = choice.hz;
    if (choice.trimStepPpm) spec_.trimStepPpm = choice.trimStepPpm;
    Reset();
}

bool TargetClock::Owns(uint32_t reg) const {
    return Trimmed() && (reg == spec_.divReg || reg == spec_.trimReg);
}

uint8_t TargetClock::Read(uint32_t reg) const {
    return reg == spec_.divReg ? div_ : trim_;
}

void TargetClock::Write(uint32_t reg, uint8_t value) {
    (reg == spec_.divReg ? div_ : trim_) = value;
    Update();
}

void TargetClock::Reset() {
    div_ = spec_.divReset;
    trim_ = spec_.trimReset;
    Update();
}

void TargetClock::Update() {
    if (!Trimmed()) {
        hz_ = spec_.hz;
    } else {
        const double period =
            (1.0 + spec_.trimStepPpm * 1e-6 * (trim_ - spec_.trimReset)) / spec_.refHz;
        hz_ = spec_.fllRatio / period / (1 << (div_ >> 6));
    }
    cycleNs_ = hz_ > 0 ? 1e9 / hz_ : 0;
}

}  // namespace sim::bdm
