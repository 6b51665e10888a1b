// The background-debug wire (BKGD) between the FPGA's BDM engines and a target: open drain
// with a pull-up. The engine tells the target each change of its own drive when its moment
// has come (moments never go back); the target plans its answers as drive changes of its own,
// which the engine collects as its time passes. The board's engines and unit tests drive
// targets through this.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::bdm {

struct Edge {
    uint64_t ns;
    int level;  // 0 pulls the wire low, 1 releases it
};

class BdmWire {
  public:
    virtual ~BdmWire() = default;
    virtual void HostDrive(const Edge& edge) = 0;
    // Appends the target's planned drive changes up to ns to out, in order.
    virtual void TargetDrive(uint64_t ns, std::vector<Edge>& out) = 0;
    // The moment of the target's next planned change (the largest value when none is).
    virtual uint64_t NextDriveNs() const = 0;
};

// The bit timing of the published background-debug interface, in target clock cycles: a
// host 1 is low for 4 cycles and a 0 for 13, a bit cell lasts 16; the target samples the wire
// 10 cycles after the falling edge; a target 0 holds the wire low for 13 cycles from the
// host's falling edge. A low of 128 cycles or more is a sync request, answered 16 cycles
// after the wire rose with a low of 128 cycles.
constexpr int kHostOneLow = 4, kHostZeroLow = 13, kCellCycles = 16;
constexpr int kSampleCycles = 10, kTargetZeroLow = 13;
constexpr int kSyncRequestMin = 128, kSyncAnswerDelay = 16, kSyncAnswerLow = 128;

}  // namespace sim::bdm
