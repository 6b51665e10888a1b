// The JTAG chip in the board's socket: "target = jtag" in the board description, with
// "target.preset" (a row of presets.h), "target.state" (base name of its memory file under
// "$ROOT/.board/", default "jtag"), "target.port" ("engine": the FPGA's JTAG engine, the
// default for the microcontroller; "pins": logical pins 4 TDI, 5 TCK, 6 TMS and 0 TDO, the
// default for the flash FPGAs), "target.idcode" (8 hex digits in place of the preset's) and
// "target.fault" (comma-separated, see jtag_target.h). Counts go to "$ROOT/.board/jtag.stats".
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "jtag_target.h"
#include "pin_target.h"
#include "sim.h"

namespace {
using namespace sim::jtag;

constexpr int kTdiBit = 6, kTckBit = 5, kTmsBit = 7;  // GPG6, GPG5, GPG7
constexpr int kTdoBit = 5;                            // GPH5

JtagPreset PresetFromBoard() {
    const std::string name = sim::BoardParam("target.preset", std::string(kDefaultPreset));
    auto preset = FindPreset(name);
    if (!preset) throw std::runtime_error("jtag: no preset " + name);
    const std::string idcode = sim::BoardParam("target.idcode");
    if (!idcode.empty()) preset->idcode = static_cast<uint32_t>(std::stoul(idcode, nullptr, 16));
    return *preset;
}

TargetEnv EnvFromBoard(const JtagPreset& preset) {
    const std::string state = sim::BoardParam("target.state", "jtag");
    auto stats = sim::MapShared("jtag.stats", sizeof(WireStats), 0);
    return {[] { return sim::NowNs(); }, [] { return sim::TargetPowered(); },
            sim::MapShared(state + ".mem", StoreBytes(preset), 0),
            reinterpret_cast<WireStats*>(stats.data())};
}

TargetFaults FaultsFromBoard() {
    const std::set<std::string> names = sim::TargetFaults(
        {"write-busy", "read-busy", "flash-busy", "connect", "stuck-busy", "no-done", "status"});
    return FaultsNamed(std::vector<std::string>(names.begin(), names.end()));
}

// Behind the FPGA's JTAG engine (sim/board/jtag_engine.cpp), which finds it as a JtagWire.
class JtagEngineSocket final : public sim::Target, public JtagTarget {
  public:
    explicit JtagEngineSocket(const JtagPreset& preset)
        : JtagTarget(preset, EnvFromBoard(preset), FaultsFromBoard()) {}
};

// On the logical target pins, bit-banged by the program.
class JtagPinSocket final : public sim::Target, public sim::PinTarget {
  public:
    explicit JtagPinSocket(const JtagPreset& preset)
        : target_(preset, EnvFromBoard(preset), FaultsFromBoard()), tck_(Level(kTckBit)) {}

    void OnPortChange(sim::Port port) override {
        if (port != sim::PG) return;
        const int tck = Level(kTckBit);
        if (tck == tck_) return;
        tck_ = tck;
        target_.TckEdge(tck == 1, Level(kTmsBit), Level(kTdiBit));
    }
    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PH || !target_.TdoDriven()) return;
        driveMask |= 1u << kTdoBit;
        levels = (levels & ~(1u << kTdoBit)) | static_cast<uint32_t>(target_.Tdo()) << kTdoBit;
    }

  private:
    // A line the board does not drive counts as low.
    static int Level(int bit) { return sim::BoardOutput(sim::PG, bit) == 1 ? 1 : 0; }

    JtagTarget target_;
    int tck_;
};

std::unique_ptr<sim::Target> MakeSocket() {
    const JtagPreset preset = PresetFromBoard();
    const std::string fallback = preset.personality == Personality::kMcu16 ? "engine" : "pins";
    const std::string port = sim::BoardParam("target.port", fallback);
    if (port == "engine") return std::make_unique<JtagEngineSocket>(preset);
    if (port == "pins") return std::make_unique<JtagPinSocket>(preset);
    throw std::runtime_error("jtag: bad target.port " + port);
}

SIM_REGISTER(sim::RegisterTarget("jtag", MakeSocket));
SIM_REGISTER(sim::RegisterPinTarget("jtag"));

}  // namespace
