// The target supplies as the board's hardware makes them: the serial DAC on GPB0-2, the
// switches GPD5 (VPP), GPD4 (VCC) and FPGA control byte 8 (channel 2).
#pragma once

#include <functional>

#include "sim.h"

namespace sim {

// The board's hardware version (board description "board.hwversion", 0, 1 or 2; default 1).
int BoardHwVersion();

// Volts of a DAC code on a channel; each channel has its own scale and cap, and channel 2
// its own scale on hardware versions 1 and 2.
double SupplyVolts(int channel, int code, int hwVersion);

// Called in the process that changed a supply, after the shared state was updated.
using SupplyObserver = std::function<void(int channel, const Supply& state)>;
void ObserveSupply(SupplyObserver observer);

}  // namespace sim
