// The board's side of an ICSP port for the model tests: the lines and the supply as the board
// drives them and a clock of the test's own, applied to a chip model through its pin adaptor
// after every change.
#pragma once

#include <cstdint>

#include "pin_adaptor.h"

namespace icsptest {

class PinHost {
  public:
    PinHost(sim::icsp::PinAdaptor& pins, uint64_t edge, sim::icsp::BoardLines start)
        : edgeNs(edge), lines(start), pins_(pins) {}

    uint64_t now = 0;
    uint64_t edgeNs;  // between two line changes
    sim::icsp::BoardLines lines;
    bool powered = false;  // VDD

    void Apply() { pins_.Update(lines, powered, now); }
    void Wait(uint64_t ns) { now += ns; }
    void Step() {
        now += edgeNs;
        Apply();
    }
    // One clock pulse, high then low.
    void Clock() {
        lines.pgc = 1;
        Step();
        lines.pgc = 0;
        Step();
    }

  protected:
    sim::icsp::PinAdaptor& pins_;
};

}  // namespace icsptest
