// The engine bytes of the JTAG image in the FPGA engine window (GBankAddr), which mcu16_jtag
// drives (the other engines' maps: framework/engines/*.h).
#pragma once

#include <cstdint>

namespace engine::jtag {
constexpr uint32_t TDO = 0;          // read: TDO as sampled, bit 0
constexpr uint32_t POWERUP = 1;      // write: 1 while the target powers up, 0 after it
constexpr uint32_t HELD_LOW = 2;     // write: held 0
constexpr uint32_t TCK = 4;          // write: TCK level
constexpr uint32_t RESET_PULSE = 6;  // write: held 1, pulsed 0 once the target runs
constexpr uint32_t TDI = 7;          // write: TDI level
constexpr uint32_t RESET = 8;        // write: target reset, 0 holds it, 1 lets it run
constexpr uint32_t TMS = 9;          // write: TMS level
}  // namespace engine::jtag
