// The 8-bit ICSP chip in the board's socket: "target = icsp8" in the board description, with
// "target.preset" (a row of icsp8_facts.cpp), "target.state" (base name of its files under
// "$ROOT/.board/", default "icsp8": the memory image .mem, the counters .stats and the report of
// every breach of the published rules .log), "target.float" (the level the data line floats at
// while nobody drives it, default 1), "target.fault" (comma-separated: "no-chip" the socket is
// empty; "bad-word" the word at "target.badword" never programs, an EEPROM byte n being 0x2100 +
// n). The clock is GPG6, the data line GPG5 behind the direction line GPG2; MCLR is VPP (channel
// 0, at the preset's high-voltage minimum or above), VDD channel 1.
#include <memory>
#include <set>
#include <string>

#include "board_preset.h"
#include "icsp8_chip.h"
#include "pin_adaptor.h"
#include "pin_target.h"
#include "sandbox.h"
#include "sim.h"

namespace {

using namespace sim::icsp8;

std::string StateName() {
    return sim::BoardParam("target.state", "icsp8");
}

class Icsp8Socket : public sim::Target, public sim::PinTarget {
  public:
    explicit Icsp8Socket(const Preset& preset)
        : preset_(preset),
          faults_(sim::TargetFaults({"no-chip", "bad-word"})),
          stats_(*reinterpret_cast<Icsp8Stats*>(
              sim::MapShared(StateName() + ".stats", sizeof(Icsp8Stats), 0).data())),
          chip_(
              preset,
              {.store = sim::MapShared(StateName() + ".mem", StoreBytes(preset), 0),
               .stats = stats_,
               .report =
                   [](const std::string& line) { sim::AppendBoardLog(StateName() + ".log", line); },
               .badWord =
                   faults_.count("bad-word") ? sim::BoardParamInt("target.badword", 0) : -1}),
          pins_(faults_.count("no-chip") ? nullptr : &chip_,
                static_cast<int>(sim::BoardParamInt("target.float", 1)) ? 1 : 0, true) {
        Supplies();
        Read();
        Update();
    }

    void OnPortChange(sim::Port port) override {
        if (port == sim::PB || port == sim::PD) {
            Supplies();
        } else if (port != sim::PG || !Read()) {
            return;  // none of the lines changed
        }
        Update();
    }
    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PG) return;
        constexpr uint32_t kData = 1u << 5;
        driveMask |= kData;
        levels = pins_.PgdToBoard() ? levels | kData : levels & ~kData;
    }

  private:
    static constexpr uint32_t kLines = 1u << 6 | 1u << 5 | 1u << 2;

    void Supplies() {
        powered_ = sim::TargetPowered();
        const sim::Supply vpp = sim::SupplyState(0);
        vppHigh_ = vpp.on && vpp.volts >= preset_.vppMinimum;
    }
    // The lines of port G as the board drives them (bit 2n: driven, 2n + 1: level); false when
    // they are as before.
    bool Read() {
        uint32_t driven, levels;
        sim::BoardOutputs(sim::PG, driven, levels);
        const uint64_t now = static_cast<uint64_t>(driven & kLines) << 32 | (levels & kLines);
        if (now == g_) return false;
        g_ = now;
        return true;
    }
    int Line(int bit) const { return g_ >> (32 + bit) & 1 ? static_cast<int>(g_ >> bit & 1) : -1; }
    void Update() {
        const uint64_t before = pins_.Contentions();
        pins_.Update(
            {.mclr = vppHigh_ ? 1 : 0, .pgc = Line(6), .pgd = Line(5), .direction = Line(2)},
            powered_, sim::NowNs());
        if (pins_.Contentions() != before) {
            ++stats_.contentions;
            sim::AppendBoardLog(StateName() + ".log",
                                "data line driven from both sides at a falling clock edge");
        }
    }

    const Preset& preset_;
    std::set<std::string> faults_;
    bool powered_ = false;  // VDD
    bool vppHigh_ = false;  // VPP on at the high-voltage level
    uint64_t g_ = 0;
    Icsp8Stats& stats_;
    Icsp8Chip chip_;
    sim::icsp::PinAdaptor pins_;
};

SIM_REGISTER(sim::RegisterTarget("icsp8", [] {
    return std::make_unique<Icsp8Socket>(sim::BoardPreset(Presets(), kDefaultPreset, "icsp8"));
}));
SIM_REGISTER(sim::RegisterPinTarget("icsp8"));

}  // namespace
