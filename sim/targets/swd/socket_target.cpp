// The Cortex-M chip in the board's socket: "target = cortexm-swd" in the board description,
// with "target.preset" (a row of chip_presets.h), "target.state" (base name of its memory file
// under "$ROOT/.board/", default "cortexm-swd") and "target.fault" (comma-separated: "wait"
// every AP access answers WAIT, "no-powerup" the power-up is never acknowledged, "no-halt"
// the core never halts, "stale-readok" CTRL/STAT keeps READOK from an earlier session,
// "bad-parity" every read's parity bit is the wrong one),
// "target.flash-fault" (comma-separated: "busy" the busy flag reads set, "option-busy" an
// option programming never ends, "lock" and "option-lock" a register that stays locked after
// its keys, "pins-taken" user code takes the SWD pins at once after a reset, "no-test-mode"
// the test-mode register never takes its bit, or the name of one of the controller's error
// flags, which then reads set) and
// "target.flash-fault.from" (the chip's power-up in the program run from which the flash faults
// show, default 1).
#include <stdexcept>
#include <string>

#include "cortexm_target.h"
#include "sim.h"

namespace {
using namespace sim::swd;

ChipPreset PresetFromBoard() {
    const std::string name = sim::BoardParam("target.preset", std::string(kDefaultPreset));
    auto preset = FindPreset(name);
    if (!preset) throw std::runtime_error("cortexm-swd: no preset " + name);
    return *preset;
}

// The generic faults, then the error flags of every controller kind by name; a flag that the
// preset's controller does not have is refused like an unknown name.
FlashFaults FlashFaultsFromBoard(const ChipPreset& chip) {
    FlashFaults faults;
    for (const std::string& name :
         sim::TargetFaults({"busy", "option-busy", "lock", "option-lock", "operr", "wrperr",
                            "pgaerr", "pgperr", "pgserr", "pgerr", "wrprterr", "sizerr", "optverr",
                            "write-busy", "refused", "pins-taken", "no-test-mode"},
                           "target.flash-fault")) {
        if (name == "busy") {
            faults.busy = true;
        } else if (name == "option-busy") {
            faults.optionBusy = true;
        } else if (name == "lock") {
            faults.lockHeld = true;
        } else if (name == "option-lock") {
            faults.optionLockHeld = true;
        } else if (name == "pins-taken") {
            faults.pinsTaken = true;
        } else if (name == "no-test-mode") {
            faults.testModeRefused = true;
        } else if (auto flag = FlashErrorFlag(chip.flash, name)) {
            faults.errorFlags |= *flag;
        } else {
            throw std::runtime_error("cortexm-swd: the preset's flash has no flag " + name);
        }
    }
    return faults;
}

TargetFaults FaultsFromBoard(const ChipPreset& chip) {
    const auto list =
        sim::TargetFaults({"wait", "no-powerup", "no-halt", "stale-readok", "bad-parity"});
    auto has = [&](const char* f) { return list.contains(f); };
    TargetFaults faults;
    faults.dp.apAlwaysWait = has("wait");
    faults.dp.powerUpRefused = has("no-powerup");
    faults.dp.staleReadOk = has("stale-readok");
    faults.dp.badReadParity = has("bad-parity");
    faults.haltRefused = has("no-halt");
    faults.flash = FlashFaultsFromBoard(chip);
    faults.flashFaultsFrom = static_cast<int>(sim::BoardParamInt("target.flash-fault.from", 1));
    return faults;
}

TargetEnv EnvFromBoard(const ChipPreset& chip) {
    const std::string state = sim::BoardParam("target.state", "cortexm-swd");
    return {[] { return sim::NowNs(); }, [] { return sim::TargetPowered(); },
            sim::MapShared(state + ".mem", FlashStoreBytes(chip.flash), 0xFF)};
}

// The supply switches and DAC are port lines: the chip follows every change of them.
class CortexMSocket : public sim::Target, public CortexMTarget, public sim::GpioDevice {
  public:
    explicit CortexMSocket(const ChipPreset& chip)
        : CortexMTarget(chip, EnvFromBoard(chip), FaultsFromBoard(chip)) {
        sim::AttachGpio(this);
    }
    ~CortexMSocket() override { sim::DetachGpio(this); }
    CortexMSocket(const CortexMSocket&) = delete;
    CortexMSocket& operator=(const CortexMSocket&) = delete;

    void OnPortChange(sim::Port) override { FollowSupply(); }
};

SIM_REGISTER(sim::RegisterTarget("cortexm-swd", [] {
    return std::make_unique<CortexMSocket>(PresetFromBoard());
}));

}  // namespace
