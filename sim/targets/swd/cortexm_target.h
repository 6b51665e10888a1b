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
    FlashFaults flash;
    // The chip's power-up, counted from 1 in the target's lifetime (one program run), from which
    // the flash faults show: a fault can hold back until a later power cycle of an operation.
    int flashFaultsFrom = 1;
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
    // The supply may have changed: the chip powers up or loses its supply now, not at the next
    // access (a word being programmed when the supply goes is lost).
    void FollowSupply() { CheckPower(); }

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
    const FlashFaults flashFaults_;
    const int flashFaultsFrom_;
    int powerUps_ = 0;
    bool powered_ = false;
    bool resetHeld_ = false;
};

}  // namespace sim::swd
