// The engine bytes of the SWD image in the FPGA engine window (GBankAddr). The images are the
// board's, so each engine's byte map lives once, in its header here; the programs that drive
// an engine and the simulated engine name its bytes only through these constants.
#pragma once

#include <cstdint>

namespace engine::swd {
constexpr uint32_t SWDIO_IN = 0;     // read: SWDIO as seen on the target line, bit 0
constexpr uint32_t SWDIO_DRIVE = 1;  // write: 1 the programmer drives SWDIO, 0 released
constexpr uint32_t SWDIO_OUT = 2;    // write: SWDIO level while driven
constexpr uint32_t SWCLK = 4;        // write: SWCLK level; a pulse is 1, then 0
constexpr uint32_t NRESET = 6;       // write: target reset line, 0 holds the target in reset
}  // namespace engine::swd
