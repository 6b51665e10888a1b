// The probes' power-up: the chip powered with its reset held, then released with the wire low
// (active background mode), the wire then the engine's.
#pragma once

#include "bdm_wire.h"
#include "framework/engines/bdm_bit.h"
#include "framework/framework.h"
#include "target_pin_modes.h"

inline void ProbePowerUp() {
    SetTargetPinModes();
    SetLevel(1, 50);
    BdmLinesBeforePower();
    PowerSwitch(1, 1);
    DelayMs(10);
    SetPin(engine::bdm::kResetPin);
    DelayMs(1);
    SetPin(engine::bdm::kHandPin);
    DelayMs(1);
}
