// The 16-bit ICSP chip in the board's socket: "target = icsp16" in the board description, with
// "target.preset" (a row of icsp16_facts.cpp), "target.state" (base name of its files under
// "$ROOT/.board/", default "icsp16": the memory image .mem, the counters .stats and the report of
// every breach of the published rules .log), "target.float" (the level PGD floats at while
// nobody drives it, default 1) and "target.fault" (comma-separated: "no-chip" the socket is
// empty; "wr-stuck" the write bit never clears after any flash operation, "wr-stuck-row",
// "wr-stuck-word", "wr-stuck-config", "wr-stuck-erase" after that kind only).
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "icsp16_chip.h"
#include "pin_adaptor.h"
#include "sandbox.h"
#include "sim.h"

namespace {

using namespace sim::icsp16;

const Preset& PresetFromBoard() {
    const std::string name = sim::BoardParam("target.preset", std::string(kDefaultPreset));
    const Preset* preset = FindPreset(name);
    if (!preset) throw std::runtime_error("icsp16: no preset " + name);
    return *preset;
}

std::string StateName() {
    return sim::BoardParam("target.state", "icsp16");
}

class Icsp16Socket : public sim::Target, public sim::GpioDevice {
  public:
    explicit Icsp16Socket(const Preset& preset)
        : faults_(sim::BoardParamList("target.fault")),
          stats_(*reinterpret_cast<Icsp16Stats*>(
              sim::MapShared(StateName() + ".stats", sizeof(Icsp16Stats), 0).data())),
          chip_(
              preset,
              {.store = sim::MapShared(StateName() + ".mem", StoreBytes(preset.instructions), 0),
               .stats = stats_,
               .report =
                   [](const std::string& line) { sim::AppendBoardLog(StateName() + ".log", line); },
               .faults = NvmFaultsFromBoard()}),
          pins_(Has("no-chip") ? nullptr : &chip_,
                static_cast<int>(sim::BoardParamInt("target.float", 1)) ? 1 : 0) {
        sim::AttachGpio(this);
        powered_ = sim::TargetPowered();
        Update();
    }
    ~Icsp16Socket() override { sim::DetachGpio(this); }

    void OnPortChange(sim::Port port) override {
        if (port == sim::PB || port == sim::PD) powered_ = sim::TargetPowered();
        if (port == sim::PB || port == sim::PD || port == sim::PG || port == sim::PH) Update();
    }
    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PG) return;
        constexpr uint32_t kPgd = 1u << 5;
        driveMask |= kPgd;
        levels = pins_.PgdToBoard() ? levels | kPgd : levels & ~kPgd;
    }

  private:
    bool Has(const char* fault) const {
        return std::find(faults_.begin(), faults_.end(), fault) != faults_.end();
    }
    NvmFaults NvmFaultsFromBoard() const {
        const bool all = Has("wr-stuck");
        return {.stuckRow = all || Has("wr-stuck-row"),
                .stuckWord = all || Has("wr-stuck-word"),
                .stuckConfig = all || Has("wr-stuck-config"),
                .stuckErase = all || Has("wr-stuck-erase")};
    }
    static int Line(uint32_t driven, uint32_t levels, int bit) {
        return driven >> bit & 1 ? static_cast<int>(levels >> bit & 1) : -1;
    }
    void Update() {
        uint32_t gDriven, gLevels, hDriven, hLevels;
        sim::BoardOutputs(sim::PG, gDriven, gLevels);
        sim::BoardOutputs(sim::PH, hDriven, hLevels);
        const uint64_t before = pins_.Contentions();
        pins_.Update({.mclr = Line(hDriven, hLevels, 7),
                      .pgc = Line(gDriven, gLevels, 6),
                      .pgd = Line(gDriven, gLevels, 5),
                      .direction = Line(gDriven, gLevels, 2)},
                     powered_, sim::NowNs());
        if (pins_.Contentions() != before) {
            ++stats_.contentions;
            sim::AppendBoardLog(StateName() + ".log", "PGD driven from both sides at a PGC edge");
        }
    }

    std::vector<std::string> faults_;
    bool powered_ = false;  // VCC as the supply lines (ports B and D) left it
    Icsp16Stats& stats_;
    Icsp16Chip chip_;
    sim::icsp::PinAdaptor pins_;
};

SIM_REGISTER(sim::RegisterGpioTarget("icsp16", [] {
    return std::make_unique<Icsp16Socket>(PresetFromBoard());
}));

}  // namespace
