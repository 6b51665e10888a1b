// The engine byte of the UART boot image in the FPGA engine window (GBankAddr) that the boot-mode
// programs rely on (the other engines' maps: framework/engines/*.h).
#pragma once

#include <cstdint>

namespace engine::uartboot {
constexpr uint32_t SETUP = 1;  // write: 1 at the boot-mode set-up
}  // namespace engine::uartboot
