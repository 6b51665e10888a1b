// The ISP logic device in the board's socket: "target = isppld" in the board description,
// with "target.preset" (a row of presets.h) and "target.state" (base name of its fuse file
// under "$ROOT/.board/", default "isppld"). Its port is on logical pins 4 SDI (GPG6), 5 SCLK
// (GPG5), 6 MODE (GPG7) and 0 SDO (GPH5).
#include <stdexcept>
#include <string>

#include "isp_chip.h"
#include "pin_target.h"
#include "sim.h"

namespace {
using namespace sim::isppld;

constexpr int kSdiBit = 6, kSclkBit = 5, kModeBit = 7;  // GPG6, GPG5, GPG7
constexpr int kSdoBit = 5;                              // GPH5

IspPreset PresetFromBoard() {
    const std::string name = sim::BoardParam("target.preset", std::string(kDefaultPreset));
    auto preset = FindPreset(name);
    if (!preset) throw std::runtime_error("isppld: no preset " + name);
    return *preset;
}

IspEnv EnvFromBoard(const IspPreset& preset) {
    const std::string state = sim::BoardParam("target.state", "isppld");
    return {[] { return sim::NowNs(); }, [] { return sim::TargetPowered(); },
            [] { return sim::SupplyState(1).volts; },
            sim::MapShared(state + ".fuses", StoreBytes(preset), 0)};
}

class IspSocket final : public sim::Target, public sim::PinTarget {
  public:
    explicit IspSocket(const IspPreset& preset)
        : chip_(preset, EnvFromBoard(preset)), sclk_(Level(kSclkBit)) {}

    void OnPortChange(sim::Port port) override {
        if (port != sim::PG) return;
        const int sclk = Level(kSclkBit);
        if (sclk == sclk_) return;
        sclk_ = sclk;
        chip_.SclkEdge(sclk == 1, Level(kModeBit), Level(kSdiBit));
    }
    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PH || !sim::TargetPowered()) return;
        driveMask |= 1u << kSdoBit;
        levels = (levels & ~(1u << kSdoBit)) | static_cast<uint32_t>(chip_.Sdo()) << kSdoBit;
    }

  private:
    static int Level(int bit) { return sim::BoardOutput(sim::PG, bit) == 1 ? 1 : 0; }

    IspChip chip_;
    int sclk_;
};

SIM_REGISTER(sim::RegisterTarget("isppld",
                                 [] { return std::make_unique<IspSocket>(PresetFromBoard()); }));
SIM_REGISTER(sim::RegisterPinTarget("isppld"));

}  // namespace
