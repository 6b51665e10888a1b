// The BDM chip in the board's socket: "target = bdm" in the board description, with
// "target.preset" (a row of presets.h, default paged), "target.state" (base name of its
// memory file under "$ROOT/.board/", default "bdm": bdm.mem, the image of flash_store.h),
// "target.clock" (Hz: the fixed clock, or the internal reference at the reset trim),
// "target.trimstep" (ppm per trim step) and "target.fault" (comma-separated: "no-sync" sync
// requests get no answer, "flash-stuck" a flash command never ends). It sees its supply (VCC,
// channel 1) and its reset line (GPG2, logical pin 7; an input counts as released). Its counts
// (counts.h) add up over every process in "$ROOT/.board/bdm.stats".
#include <set>
#include <stdexcept>
#include <string>

#include "framework/engines/bdm_bit.h"
#include "link.h"
#include "sim.h"

namespace {
using namespace sim::bdm;

const Preset& PresetFromBoard() {
    const std::string name = sim::BoardParam("target.preset", std::string(kDefaultPreset));
    const Preset* p = FindPreset(name);
    if (!p) throw std::runtime_error("bdm: no preset " + name);
    return *p;
}

Counts& SharedCounts() {
    return *reinterpret_cast<Counts*>(sim::MapShared("bdm.stats", sizeof(Counts), 0).data());
}

struct ChipHolder {
    ChipHolder(const Preset& p, const std::set<std::string>& faults)
        : chip(p, sim::MapShared(sim::BoardParam("target.state", "bdm") + ".mem", StoreBytes(p), 0),
               SharedCounts(),
               ClockChoice{
                   .hz = static_cast<uint32_t>(sim::BoardParamInt("target.clock", 0)),
                   .trimStepPpm = static_cast<int32_t>(sim::BoardParamInt("target.trimstep", 0))},
               ChipFaults{.flashStuck = faults.count("flash-stuck") > 0}) {}
    Chip chip;
};

class BdmSocket : public sim::Target, public sim::GpioDevice, private ChipHolder, public Link {
  public:
    explicit BdmSocket(const std::set<std::string>& faults)
        : ChipHolder(PresetFromBoard(), faults),
          Link(chip, SharedCounts(), LinkFaults{.noSync = faults.count("no-sync") > 0}) {
        sim::AttachGpio(this);
        Look(sim::NowNs());
    }
    ~BdmSocket() override { sim::DetachGpio(this); }

    // Called at every write of a port: the strobes of the engine are on port G too, so the
    // reset line is looked at only when it changed.
    void OnPortChange(sim::Port port) override {
        if (port == sim::PG) {
            const bool released = ResetReleased();
            if (released != released_) ResetLine(released_ = released, sim::NowNs());
        } else if (port == sim::PB || port == sim::PD) {
            Supply(sim::TargetPowered(), sim::NowNs());
        }
    }

  private:
    static bool ResetReleased() {
        return sim::BoardOutput(sim::PG, engine::bdm::kResetGpgBit) != 0;
    }
    void Look(uint64_t ns) {
        released_ = ResetReleased();
        ResetLine(released_, ns);
        Supply(sim::TargetPowered(), ns);
    }
    bool released_ = true;
};

SIM_REGISTER(sim::RegisterTarget("bdm", [] {
    return std::make_unique<BdmSocket>(sim::TargetFaults({"no-sync", "flash-stuck"}));
}));

}  // namespace
