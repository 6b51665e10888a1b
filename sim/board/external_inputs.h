// Lines the board reads from outside equipment: the ATE input byte (GPD8 to GPD15) and the
// socket sensor (GPD3). Both are driven low while nothing is connected; tests and tools set
// them in "$ROOT/.board/inputs".
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct ExternalInputs {
    uint32_t ateByte;  // GPD8..GPD15: project number in bits 0 to 5, start in bit 7
    uint32_t socket;   // GPD3: 1 while a device sits in the socket
};

// The inputs of the sandbox at root, shared by every process of that board.
ExternalInputs& InputsAt(const std::string& root);

}  // namespace sim
