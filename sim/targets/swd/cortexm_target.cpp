#include "cortexm_target.h"

namespace sim::swd {

CortexMTarget::CortexMTarget(const ChipPreset& chip, TargetEnv env, TargetFaults faults)
    : chip_(chip),
      env_(std::move(env)),
      soc_(chip, MakeFlashController(chip.flash, env_.store), faults.haltRefused),
      ap_(chip_, soc_),
      dp_(chip_, ap_, faults.dp) {}

bool CortexMTarget::CheckPower() {
    const bool on = env_.powered();
    if (on && !powered_) {
        dp_.PowerOn();
        ap_.Reset();
        soc_.PowerOn(resetHeld_);
    } else if (!on && powered_) {
        soc_.PowerLost(env_.nowNs());
    }
    powered_ = on;
    return on;
}

Pin CortexMTarget::SwclkEdge(bool rising, Pin host) {
    if (!CheckPower() || soc_.Flash().DebugDisabled()) return {};
    if (!rising) return dp_.Drive();
    return dp_.Rise(ResolveSwdio(host, dp_.Drive()), env_.nowNs());
}

Pin CortexMTarget::SwdioDrive() {
    if (!CheckPower() || soc_.Flash().DebugDisabled()) return {};
    return dp_.Drive();
}

void CortexMTarget::SetResetLine(bool held) {
    resetHeld_ = held;
    if (CheckPower()) soc_.SetResetHeld(held);
}

}  // namespace sim::swd
