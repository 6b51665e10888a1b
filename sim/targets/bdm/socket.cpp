// The BDM chip in the board's socket: "target = bdm" in the board description, with
// "target.preset" (a row of presets.h, default paged), "target.state" (base name of its
// memory file under "$ROOT/.board/", default "bdm": bdm.mem, the image of flash_store.h),
// "target.clock" (Hz: the fixed clock, or the internal reference at the reset trim),
// "target.trimstep" (ppm per trim step) and "target.fault" (comma-separated: "no-sync" sync
// requests get no answer, "flash-stuck" a flash command never ends, "no-halt" the 32-bit core
// never reports itself halted). It sees its supply (VCC,
// channel 1) and its reset line (GPG2, logical pin 7; an input counts as released). Its counts
// (counts.h) add up over every process in "$ROOT/.board/bdm.stats". A chip a process left
// powered is still running in the next one, unless some process switched VCC off in between
// ("$ROOT/.board/bdm.session" keeps both).
#include <set>
#include <stdexcept>
#include <string>

#include "framework/engines/bdm_bit.h"
#include "link.h"
#include "sim.h"
#include "supply_model.h"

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

// Whether the chip was powered when its last process was done with it, and how often VCC was
// switched off on the board (in any process).
struct Session {
    uint32_t powered;
    uint32_t offs;
};

Session& SharedSession() {
    static Session* s =
        reinterpret_cast<Session*>(sim::MapShared("bdm.session", sizeof(Session), 0).data());
    return *s;
}

struct ChipHolder {
    ChipHolder(const Preset& p, const std::set<std::string>& faults)
        : chip(p, sim::MapShared(sim::BoardParam("target.state", "bdm") + ".mem", StoreBytes(p), 0),
               SharedCounts(),
               ClockChoice{
                   .hz = static_cast<uint32_t>(sim::BoardParamInt("target.clock", 0)),
                   .trimStepPpm = static_cast<int32_t>(sim::BoardParamInt("target.trimstep", 0))},
               ChipFaults{.flashStuck = faults.count("flash-stuck") > 0,
                          .noHalt = faults.count("no-halt") > 0}) {}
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
            Power(sim::TargetPowered(), sim::NowNs());
        }
    }

  private:
    static bool ResetReleased() {
        return sim::BoardOutput(sim::PG, engine::bdm::kResetGpgBit) != 0;
    }
    void Look(uint64_t ns) {
        released_ = ResetReleased();
        Session& s = SharedSession();
        const bool on = sim::TargetPowered();
        if (on && s.powered && s.offs == offs_) Resume();
        ResetLine(released_, ns);
        Power(on, ns);
    }
    void Power(bool on, uint64_t ns) {
        Supply(on, ns);
        SharedSession().powered = on;
    }
    bool released_ = true;
    const uint32_t offs_ = SharedSession().offs;
};

SIM_REGISTER(sim::ObserveSupply([](int channel, const sim::Supply& state) {
    if (channel == 1 && !state.on && sim::BoardParam("target") == "bdm") ++SharedSession().offs;
}));

SIM_REGISTER(sim::RegisterTarget("bdm", [] {
    return std::make_unique<BdmSocket>(sim::TargetFaults({"no-sync", "flash-stuck", "no-halt"}));
}));

}  // namespace
