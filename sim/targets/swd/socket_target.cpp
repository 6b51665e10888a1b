// The Cortex-M chip in the board's socket: "target = cortexm-swd" in the board description,
// with "target.preset" (a row of chip_presets.h), "target.state" (base name of its memory file
// under "$ROOT/.board/", default "cortexm-swd") and "target.fault" (comma-separated: "wait"
// every AP access answers WAIT, "no-powerup" the power-up is never acknowledged, "no-halt"
// the core never halts, "stale-readok" CTRL/STAT keeps READOK from an earlier session).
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

TargetFaults FaultsFromBoard() {
    const auto list = sim::TargetFaults({"wait", "no-powerup", "no-halt", "stale-readok"});
    auto has = [&](const char* f) { return list.contains(f); };
    TargetFaults faults;
    faults.dp.apAlwaysWait = has("wait");
    faults.dp.powerUpRefused = has("no-powerup");
    faults.dp.staleReadOk = has("stale-readok");
    faults.haltRefused = has("no-halt");
    return faults;
}

TargetEnv EnvFromBoard(const ChipPreset& chip) {
    const std::string state = sim::BoardParam("target.state", "cortexm-swd");
    return {[] { return sim::NowNs(); }, [] { return sim::TargetPowered(); },
            sim::MapShared(state + ".mem", FlashStoreBytes(chip.flash), 0xFF)};
}

class CortexMSocket : public sim::Target, public CortexMTarget {
  public:
    explicit CortexMSocket(const ChipPreset& chip)
        : CortexMTarget(chip, EnvFromBoard(chip), FaultsFromBoard()) {}
};

SIM_REGISTER(sim::RegisterTarget("cortexm-swd", [] {
    return std::make_unique<CortexMSocket>(PresetFromBoard());
}));

}  // namespace
