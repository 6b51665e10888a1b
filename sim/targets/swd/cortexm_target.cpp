#include "cortexm_target.h"

namespace sim::swd {

CortexMTarget::CortexMTarget(const ChipPreset& chip, TargetEnv env, TargetFaults faults)
    : chip_(chip),
      env_(std::move(env)),
      soc_(chip, MakeFlashController(chip.flash, env_.store), faults.haltRefused),
      ap_(chip_, soc_),
      dp_(chip_, ap_, faults.dp),
      flashFaults_(faults.flash),
      flashFaultsFrom_(faults.flashFaultsFrom) {}

bool CortexMTarget::CheckPower() {
    const bool on = env_.powered();
    if (on && !powered_) {
        soc_.Flash().SetFaults(++powerUps_ >= flashFaultsFrom_ ? flashFaults_ : FlashFaults{});
        dp_.PowerOn();
        ap_.Reset();
        soc_.PowerOn(resetHeld_);
        if (!resetHeld_) soc_.Flash().ResetReleased(env_.nowNs());
    } else if (!on && powered_) {
        soc_.PowerLost(env_.nowNs());
    }
    powered_ = on;
    return on;
}

// The port samples and changes its drive on rising edges only: a falling edge changes nothing,
// and the supply is looked at again on the next rising one.
Pin CortexMTarget::SwclkEdge(bool rising, Pin host) {
    if (!rising) return powered_ && !soc_.DebugDisabled() ? dp_.Drive() : Pin{};
    if (!CheckPower() || soc_.DebugDisabled()) return {};
    return dp_.Rise(ResolveSwdio(host, dp_.Drive()), env_.nowNs());
}

Pin CortexMTarget::SwdioDrive() {
    if (!CheckPower() || soc_.DebugDisabled()) return {};
    return dp_.Drive();
}

void CortexMTarget::SetResetLine(bool held) {
    const bool released = resetHeld_ && !held;
    resetHeld_ = held;
    if (CheckPower()) {
        soc_.SetResetHeld(held);
        if (released) soc_.Flash().ResetReleased(env_.nowNs());
    }
}

}  // namespace sim::swd
