// Lines the board reads from outside equipment: the ATE input byte (GPD8 to GPD15) and the
// socket sensor (GPD3). Both are driven low while nothing is connected; tests and tools set
// them in "$ROOT/.board/inputs": levels that hold until they are changed, and a pulse, which
// raises lines for a time of the board's own clock.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct ExternalInputs {
    uint32_t ateByte;  // GPD8..GPD15: project number in bits 0 to 5, start in bit 7
    uint32_t socket;   // GPD3: 1 while a device sits in the socket
    // The last pulse: pulseLines (GPDDAT bits) high for pulseUs. A process's time runs in its
    // virtual clock, so each process that reads the lines counts the pulse from its own first
    // read after the pulse was posted; a process that first read the lines later than that
    // (a program started since) does not see it.
    uint32_t pulseSeq;  // stepped by each pulse, after the fields below
    uint32_t pulseLines;
    uint32_t pulseUs;
    uint32_t reserved;
    uint64_t pulsePostedNs;  // CLOCK_MONOTONIC
};

// The inputs of the sandbox at root, shared by every process of that board.
ExternalInputs& InputsAt(const std::string& root);

// A device put into the socket (true) or taken out.
void SetSocket(const std::string& root, bool device);
// The project number on GPD8 to GPD13 (its low 6 bits); the start line keeps its level.
void SetAteNumber(const std::string& root, int number);
// The start line (GPD15) held high or low.
void SetAteStart(const std::string& root, bool high);
// The socket line, or the start line, high for ms milliseconds of the board's clock from the
// board's next look at the lines (a device that does not stay in, a start pulse).
void PulseSocket(const std::string& root, int ms);
void PulseStart(const std::string& root, int ms);

}  // namespace sim
