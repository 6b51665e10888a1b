// The target clock synthesizer on the board: what its registers decode to, for the FPGA engines
// that time their bits from its output and for tests.
#pragma once

#include <cstdint>

#include "board_state.h"

namespace sim {

// The synthesizer's output clock in Hz (0 while its PLL is not set up).
uint32_t SynthOutputHz();

// The clocks a register file gives: M = (N x 2^P - R) / Q, VCO = 16 MHz x N / M, output = VCO /
// divider, and whether the VCO range code (register 0x1B bits 1-0) fits the VCO frequency.
struct SynthClocks {
    double vcoHz = 0, outputHz = 0;
    bool vcoRangeWrong = false;
};
SynthClocks DecodeSynth(const uint8_t (&regs)[128]);

}  // namespace sim
