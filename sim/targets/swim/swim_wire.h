// The SWIM line between the FPGA's SWIM engine and a target: open drain with a pull-up. The
// engine tells the target each change of its own drive with the moment it happens (moments never
// go back); the target plans its answers as drive changes of its own, which the engine collects
// as its time passes. Both the board's engine and unit tests drive targets through this.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::swim {

struct Edge {
    uint64_t ns;
    int level;  // 0 pulls the line low, 1 releases it
};

class SwimWire {
  public:
    virtual ~SwimWire() = default;
    virtual void HostDrive(const Edge& edge) = 0;
    // Moves the target's planned drive changes up to ns to out, in order.
    virtual void TargetDrive(uint64_t ns, std::vector<Edge>& out) = 0;
};

// One SWIM clock at low speed: the target's 8 MHz (HSI / 2).
constexpr uint64_t kTargetClockNs = 125;

}  // namespace sim::swim
