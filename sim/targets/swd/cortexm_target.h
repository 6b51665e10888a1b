// One Cortex-M target on the SWD wire: SW-DP, MEM-AP and chip wired together, answering only
// while its supply is on. The clock, the supply and the non-volatile memory come from the
// surroundings, so the same target serves the simulated board, the OpenOCD bridge and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "chip_presets.h"
#include "cortexm_chip.h"
#include "mem_ap.h"
#include "sw_dp.h"
#include "swd_wire.h"

namespace sim::swd {

struct TargetFaults {
    DpFaults dp;
    bool haltRefused = false;  // the core never reports S_HALT
};

struct TargetEnv {
    std::function<uint64_t()> nowNs;
    std::function<bool()> powered;
    std::span<uint8_t> store;  // the flash controller's store, FlashStoreBytes(chip.flash) long
};

class CortexMTarget : public SwdWire {
  public:
    CortexMTarget(const ChipPreset& chip, TargetEnv env, TargetFaults faults = {});

    Pin SwclkEdge(bool rising, Pin host) override;
    Pin SwdioDrive() override;
    void SetResetLine(bool held) override;

    const ChipPreset& Chip() const { return chip_; }
    CortexMChip& Soc() { return soc_; }
    SwDp& Dp() { return dp_; }

  private:
    bool CheckPower();

    const ChipPreset chip_;
    TargetEnv env_;
    CortexMChip soc_;
    MemAp ap_;
    SwDp dp_;
    bool powered_ = false;
    bool resetHeld_ = false;
};

}  // namespace sim::swd
