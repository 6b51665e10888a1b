// The SWIM chip in the board's socket: "target = swim" in the board description, with
// "target.preset" (a row of presets.h, default flash8k), "target.state" (base name of its
// memory file under "$ROOT/.board/", default "swim": swim.mem, the image of chip.h) and
// "target.fault" (comma-separated: "nack-byte" every byte frame is answered with NACK,
// "mute-read" ROTF is acknowledged but no data follows, "option-stuck" option-byte writes
// end without changing the bytes, "flash-stuck" block programming and erase never end). The
// port counts what it saw in "$ROOT/.board/swim.stats" (four 32-bit words: activations, host
// frames, NACKs, bit-length errors).
#include <set>
#include <stdexcept>
#include <string>

#include "link.h"
#include "sim.h"

namespace {
using namespace sim::swim;

const Preset& PresetFromBoard() {
    const std::string name = sim::BoardParam("target.preset", std::string(kDefaultPreset));
    const Preset* p = FindPreset(name);
    if (!p) throw std::runtime_error("swim: no preset " + name);
    return *p;
}

struct ChipHolder {
    ChipHolder(const Preset& p, const std::set<std::string>& faults)
        : chip(p,
               sim::MapShared(sim::BoardParam("target.state", "swim") + ".mem", ImageBytes(p), 0),
               ChipFaults{.optionStuck = faults.contains("option-stuck"),
                          .flashStuck = faults.contains("flash-stuck")}) {}
    Chip chip;
};

class SwimSocket : public sim::Target, public sim::GpioDevice, private ChipHolder, public SwimLink {
  public:
    explicit SwimSocket(const std::set<std::string>& faults)
        : ChipHolder(PresetFromBoard(), faults),
          SwimLink(
              chip, [] { return sim::TargetPowered(); },
              LinkFaults{.nackBytes = faults.contains("nack-byte"),
                         .muteRead = faults.contains("mute-read")}),
          stats_(reinterpret_cast<LinkCounts*>(
              sim::MapShared("swim.stats", sizeof(LinkCounts), 0).data())),
          base_(*stats_) {
        sim::AttachGpio(this);
        CheckPower(sim::NowNs());
    }
    ~SwimSocket() override { sim::DetachGpio(this); }

    void OnPortChange(sim::Port) override { CheckPower(sim::NowNs()); }
    void HostDrive(const Edge& edge) override {
        SwimLink::HostDrive(edge);
        Publish();
    }

  private:
    // The counts of every process on the board add up in the stats file.
    void Publish() {
        const LinkCounts& c = Counts();
        *stats_ = {base_.activations + c.activations, base_.frames + c.frames,
                   base_.nacks + c.nacks, base_.bitErrors + c.bitErrors};
    }
    LinkCounts* stats_;
    const LinkCounts base_;
};

SIM_REGISTER(sim::RegisterTarget("swim", [] {
    return std::make_unique<SwimSocket>(
        sim::TargetFaults({"nack-byte", "mute-read", "option-stuck", "flash-stuck"}));
}));

}  // namespace
