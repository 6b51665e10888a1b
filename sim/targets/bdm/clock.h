// The clock a BDM chip runs its background-debug logic and bus on (one clock in this model):
// fixed, or the internal reference through the FLL, with its divider and trim registers.
#pragma once

#include <cstdint>

#include "presets.h"

namespace sim::bdm {

// Board parameters that change a preset's clock: the fixed clock or the reference at the
// reset trim (Hz), and the trim step (ppm); 0 keeps the preset's.
struct ClockChoice {
    uint32_t hz = 0;
    int32_t trimStepPpm = 0;
};

class TargetClock {
  public:
    TargetClock(const ClockSpec& clock, ClockChoice choice = {});

    double Hz() const { return hz_; }
    double CycleNs() const { return cycleNs_; }
    bool Trimmed() const { return spec_.hz == 0; }

    // The divider, trim and fine-trim registers (trimmed clocks only): true when reg is one.
    bool Owns(uint32_t reg) const;
    uint8_t Read(uint32_t reg) const;
    void Write(uint32_t reg, uint8_t value);
    void Reset();

  private:
    void Update();

    ClockSpec spec_;
    uint8_t div_ = 0, trim_ = 0, fine_ = 0;
    double hz_ = 0, cycleNs_ = 0;
};

}  // namespace sim::bdm
