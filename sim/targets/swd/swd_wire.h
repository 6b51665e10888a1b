// The SWD wire as a target sees it: SWCLK edges with the host's SWDIO drive, and the nRESET
// line. Both the FPGA's SWD engine model and the OpenOCD bridge drive targets through this.
#pragma once

namespace sim::swd {

// One side's hold on SWDIO: driven with a level, or released.
struct Pin {
    bool driven = false;
    int level = 1;
};

class SwdWire {
  public:
    virtual ~SwdWire() = default;
    // One SWCLK edge while the host holds SWDIO as given. The target samples SWDIO and
    // changes its own output on the rising edge; the result is its drive after the edge.
    virtual Pin SwclkEdge(bool rising, Pin host) = 0;
    // The target's current drive, for the host to sample between edges.
    virtual Pin SwdioDrive() = 0;
    // nRESET: true while the host holds the target in reset.
    virtual void SetResetLine(bool held) = 0;
};

// The level on SWDIO: the host's drive wins the resolution (contention is the engine's to
// report), then the target's, then the pull-up.
inline int ResolveSwdio(Pin host, Pin target) {
    if (host.driven) return host.level;
    if (target.driven) return target.level;
    return 1;
}

}  // namespace sim::swd
