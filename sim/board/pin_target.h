// Target models wired to the SoC's port lines themselves (bit-banged protocols), which no
// controller model asks for: each registers its model name here, and in every process whose
// board description names it, its socket target is made at the first port access and sees
// the port changes and input reads from then on.
#pragma once

#include <cstdint>
#include <string>

#include "sim.h"

namespace sim {

class PinTarget {
  public:
    virtual ~PinTarget() = default;
    // As GpioDevice::OnPortChange and GpioDevice::DriveInputs.
    virtual void OnPortChange(Port port) = 0;
    virtual void DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) {}
};

// From a static initialiser beside RegisterTarget: the model's socket target is a PinTarget.
void RegisterPinTarget(const std::string& model);

}  // namespace sim
