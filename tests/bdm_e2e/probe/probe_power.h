// What both probes do first: the chip powered with its reset held, then released with the wire
// low (active background mode), the wire then the engine's, and the synthesizer at F; and the
// command "sync".
#pragma once

#include <cstdio>
#include <cstring>

#include "bdm_wire.h"
#include "framework/framework.h"
#include "target_pin_modes.h"

inline void ProbePowerUp(int freq) {
    SetTargetPinModes();
    SetLevel(1, 50);
    SetLevel(2, 50);
    BdmPowerSequence({1, 2, 10, 1, 1});
    SetFreq(freq);
}

// "sync": the connect pulse, then the measured sync count ("count N"); false for any other.
inline bool ProbeSync(const char* command) {
    if (std::strcmp(command, "sync") != 0) return false;
    BdmConnectPulse(10000);
    std::printf("count %d\n", BdmMeasureSync(2000));
    return true;
}
