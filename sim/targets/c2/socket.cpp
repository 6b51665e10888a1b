// The C2 device in the board's socket: "target = c2" in the board description, with
// "target.preset" (a row of presets.h), "target.state" (base name of its memory file under
// "$ROOT/.board/", default "c2"), "target.deviceid" (2 hex digits in place of the preset's)
// and "target.fault" (comma-separated, c2_chip.h). Counts go to "$ROOT/.board/c2.stats".
//
// Lines on the logical pins: C2CK is pin 4 (GPG6) while pin 6 (GPG7) is 1, C2D pin 5 (GPG5)
// while pin 7 (GPG2) is 1; a line the programmer does not drive is pulled up. The resolved
// lines can be traced as "C2CK" and "C2D".
#include <set>
#include <string>
#include <vector>

#include "board_preset.h"
#include "c2_chip.h"
#include "pin_target.h"
#include "sim.h"

namespace {
using namespace sim::c2;

constexpr int kC2ckBit = 6, kC2dBit = 5, kC2ckDriveBit = 7, kC2dDriveBit = 2;  // port G

C2Preset PresetFromBoard() {
    C2Preset preset = sim::BoardPreset(kPresets, kDefaultPreset, "c2");
    const std::string id = sim::BoardParam("target.deviceid");
    if (!id.empty()) preset.deviceId = static_cast<uint8_t>(std::stoul(id, nullptr, 16));
    return preset;
}

C2Env EnvFromBoard(const C2Preset& preset) {
    const std::string state = sim::BoardParam("target.state", "c2");
    auto stats = sim::MapShared("c2.stats", sizeof(WireStats), 0);
    return {[] { return sim::NowNs(); }, [] { return sim::TargetPowered(); },
            sim::MapShared(state + ".mem", StoreBytes(preset), 0xFF),
            reinterpret_cast<WireStats*>(stats.data())};
}

C2Faults FaultsFromBoard() {
    const std::set<std::string> names =
        sim::TargetFaults({"wait-stuck", "silent", "key-ignored", "busy-stuck", "no-answer",
                           "erase-refused", "refuse-blocks"});
    return FaultsNamed(std::vector<std::string>(names.begin(), names.end()));
}

// The level the programmer puts on a line through its drive enable: the port line's latch
// while it is an output, else the SoC's pulled-up input; -1 while the enable is off.
int Driven(int lineBit, int enableBit) {
    if (sim::BoardOutput(sim::PG, enableBit) != 1) return -1;
    return sim::BoardOutput(sim::PG, lineBit) == 0 ? 0 : 1;
}

class C2Socket final : public sim::Target, public sim::PinTarget {
  public:
    explicit C2Socket(const C2Preset& preset)
        : chip_(preset, EnvFromBoard(preset), FaultsFromBoard()),
          traced_(sim::TraceWanted("C2CK") || sim::TraceWanted("C2D")) {}

    void OnPortChange(sim::Port port) override {
        if (port != sim::PG) return;
        const int ck = Driven(kC2ckBit, kC2ckDriveBit);
        ck_ = ck < 0 ? 1 : ck;
        chip_.Lines(ck_, Driven(kC2dBit, kC2dDriveBit));
        if (traced_) Trace();
    }
    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PG) return;
        const uint32_t mask = 1u << kC2ckBit | 1u << kC2dBit;
        driveMask |= mask;
        levels = (levels & ~mask) | static_cast<uint32_t>(ck_) << kC2ckBit |
                 static_cast<uint32_t>(chip_.C2d()) << kC2dBit;
    }

  private:
    void Trace() {
        if (ck_ != tracedCk_) sim::TraceLevel("C2CK", tracedCk_ = ck_);
        if (chip_.C2d() != tracedD_) sim::TraceLevel("C2D", tracedD_ = chip_.C2d());
    }

    C2Chip chip_;
    int ck_ = 1;
    bool traced_;
    int tracedCk_ = -1, tracedD_ = -1;
};

SIM_REGISTER(sim::RegisterTarget("c2",
                                 [] { return std::make_unique<C2Socket>(PresetFromBoard()); }));
SIM_REGISTER(sim::RegisterPinTarget("c2"));

}  // namespace
