// OpenOCD's remote_bitbang protocol on a JTAG target: one ASCII character per request ('0' to
// '7' set TCK, TMS and TDI as the bits 2, 1 and 0 of the digit; 'R' asks for TDO, answered
// '0' or '1'; 'r' to 'u' set TRST and SRST, TRST as the first bit; 'B' and 'b' the blink
// light; 'Q' ends the session). A TCK change is an edge on the target's wire.
#pragma once

#include <string>

#include "jtag_wire.h"

class BitbangSession {
  public:
    // edge: called at each rising TCK edge (the bridge's clock).
    BitbangSession(sim::jtag::JtagWire& wire, void (*edge)(void*), void* context)
        : wire_(wire), edge_(edge), context_(context) {}

    // The answer to one request character ("" for most).
    std::string Feed(char c);
    bool Quit() const { return quit_; }

  private:
    sim::jtag::JtagWire& wire_;
    void (*edge_)(void*);
    void* context_;
    int tck_ = 0;
    bool quit_ = false;
};
