// The FPGA image "JTAG": what its engine bytes in the GBankAddr window mean, for the
// algorithm programs that drive it and for the simulated engine alike.
#pragma once

#include <cstdint>

namespace jtag_engine {

enum Byte : uint32_t {
    kTdo = 0,         // TDO as sampled (bit 0)
    kPowerUp = 1,     // 1 while the target powers up, 0 after it
    kHeldLow = 2,     // held 0
    kTck = 4,         // TCK level
    kResetPulse = 6,  // held 1, pulsed 0 once the target runs
    kTdi = 7,         // TDI level
    kReset = 8,       // target reset: 0 holds it, 1 lets it run
    kTms = 9,         // TMS level
};

}  // namespace jtag_engine
