#include "clock_pulse.h"

#include "framework/pins.h"

namespace {
constexpr unsigned kClockPin = 4;
}

void PulseClockLine() {
    ClrPin(kClockPin);
    SetPin(kClockPin);
}
