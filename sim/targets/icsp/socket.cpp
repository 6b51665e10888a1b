// The 16-bit ICSP chip in the board's socket: "target = icsp16" in the board description, with
// "target.preset" (a row of icsp16_facts.cpp), "target.state" (base name of its files under
// "$ROOT/.board/", default "icsp16": the memory image .mem, the counters .stats and the report of
// every breach of the published rules .log), "target.float" (the level PGD floats at while
// nobody drives it, default 1) and "target.fault" (comma-separated: "no-chip" the socket is
// empty; "wr-stuck" the write bit never clears after any flash operation, "wr-stuck-row",
// "wr-stuck-word" (with profile C's double words), "wr-stuck-config", "wr-stuck-erase" after
// that kind only; "exec-fail" the programming executive answers every command with FAIL).
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "icsp16_chip.h"
#include "pin_adaptor.h"
#include "pin_target.h"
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

class Icsp16Socket : public sim::Target, public sim::PinTarget {
  public:
    explicit Icsp16Socket(const Preset& preset)
        : faults_(sim::TargetFaults({"no-chip", "wr-stuck", "wr-stuck-row", "wr-stuck-word",
                                     "wr-stuck-config", "wr-stuck-erase", "exec-fail"})),
          stats_(*reinterpret_cast<Icsp16Stats*>(
              sim::MapShared(StateName() + ".stats", sizeof(Icsp16Stats), 0).data())),
          chip_(preset, {.store = sim::MapShared(StateName() + ".mem", StoreBytes(preset), 0),
                         .stats = stats_,
                         .report =
                             [](const std::string& line) {
                                 sim::AppendBoardLog(StateName() + ".log", line);
                             },
                         .faults = NvmFaultsFromBoard(),
                         .executiveFails = Has("exec-fail")}),
          pins_(Has("no-chip") ? nullptr : &chip_,
                static_cast<int>(sim::BoardParamInt("target.float", 1)) ? 1 : 0) {
        powered_ = sim::TargetPowered();
        Read(sim::PG);
        Read(sim::PH);
        Update();
    }

    void OnPortChange(sim::Port port) override {
        if (port == sim::PB || port == sim::PD) {
            powered_ = sim::TargetPowered();
        } else if (!Read(port)) {
            return;  // none of the ICSP lines changed
        }
        Update();
    }
    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PG) return;
        constexpr uint32_t kPgd = 1u << 5;
        driveMask |= kPgd;
        pins_.Sample(sim::NowNs());
        levels = pins_.PgdToBoard() ? levels | kPgd : levels & ~kPgd;
    }

  private:
    bool Has(const char* fault) const { return faults_.count(fault) != 0; }
    NvmFaults NvmFaultsFromBoard() const {
        const bool all = Has("wr-stuck");
        return {.stuckRow = all || Has("wr-stuck-row"),
                .stuckWord = all || Has("wr-stuck-word"),
                .stuckConfig = all || Has("wr-stuck-config"),
                .stuckErase = all || Has("wr-stuck-erase")};
    }
    static constexpr uint32_t kGLines = 1u << 6 | 1u << 5 | 1u << 2, kHLines = 1u << 7;

    // The port's ICSP lines as the board drives them (bit 2n: driven, 2n + 1: level); false
    // when they are as before.
    bool Read(sim::Port port) {
        if (port != sim::PG && port != sim::PH) return false;
        uint32_t driven, levels;
        sim::BoardOutputs(port, driven, levels);
        const uint32_t mask = port == sim::PG ? kGLines : kHLines;
        const uint64_t now = static_cast<uint64_t>(driven & mask) << 32 | (levels & mask);
        uint64_t& last = port == sim::PG ? g_ : h_;
        if (now == last) return false;
        last = now;
        return true;
    }
    static int Line(uint64_t lines, int bit) {
        return lines >> (32 + bit) & 1 ? static_cast<int>(lines >> bit & 1) : -1;
    }
    void Update() {
        const uint64_t before = pins_.Contentions();
        pins_.Update(
            {.mclr = Line(h_, 7), .pgc = Line(g_, 6), .pgd = Line(g_, 5), .direction = Line(g_, 2)},
            powered_, sim::NowNs());
        if (pins_.Contentions() != before) {
            ++stats_.contentions;
            sim::AppendBoardLog(StateName() + ".log", "PGD driven from both sides at a PGC edge");
        }
    }

    std::set<std::string> faults_;
    bool powered_ = false;    // VCC as the supply lines (ports B and D) left it
    uint64_t g_ = 0, h_ = 0;  // the ICSP lines of ports G and H as Read took them
    Icsp16Stats& stats_;
    Icsp16Chip chip_;
    sim::icsp::PinAdaptor pins_;
};

SIM_REGISTER(sim::RegisterTarget("icsp16",
                                 [] { return std::make_unique<Icsp16Socket>(PresetFromBoard()); }));
SIM_REGISTER(sim::RegisterPinTarget("icsp16"));

}  // namespace
