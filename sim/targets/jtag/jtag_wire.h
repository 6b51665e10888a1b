// The JTAG lines as a target sees them: TCK edges with the host's TMS and TDI, TDO back, and a
// hold line for targets that answer only once their reset lines allow it. The FPGA's JTAG
// engine, the pin adapter of the board's socket and the remote_bitbang bridge all drive
// targets through this.
#pragma once

namespace sim::jtag {

class JtagWire {
  public:
    virtual ~JtagWire() = default;
    // One TCK edge. The target takes TMS and TDI on the rising edge and changes TDO on the
    // falling one.
    virtual void TckEdge(bool rising, int tms, int tdi) = 0;
    // TDO as the host samples it: 1 while the target does not drive it (the line's pull-up).
    virtual int Tdo() = 0;
    // True while the target's reset lines keep its TAP silent (in Test-Logic-Reset, TDO
    // undriven, edges ignored).
    virtual void SetHeld(bool held) = 0;
    // The TRST line: back to Test-Logic-Reset at once.
    virtual void TestReset() = 0;
};

}  // namespace sim::jtag
