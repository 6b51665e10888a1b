// The microcontroller in its clock-synchronous serial boot mode, in the board's socket:
// "target = syncboot", with "target.preset" (a row of presets.h, default flash1m) and
// "target.fault" (comma separated: "busy" (BUSY never falls), "busy-out" (BUSY stays high while
// a byte to the board waits), "program-stuck", "lock-stuck", "erase-stuck" (the operation never
// reports ready)). Its flash, lock bits and counters live in "$ROOT/.board/" ("syncboot.flash",
// "syncboot.locks", "syncboot.stats"). Lines: clock target line 5 (GPG5), data from the board
// line 1 (GPH4), data to the board line 0 (GPH5), BUSY line 2 (GPH6), reset line 4 (GPG6), mode
// line 7 (GPG2). Traced as GPH5 and GPH6, its two lines change in the trace when the chip
// changes them.
#include <set>
#include <string>

#include "board_preset.h"
#include "chip.h"
#include "sim.h"

namespace {

constexpr int kClock = 5, kDataIn = 4, kDataOut = 5, kBusy = 6, kReset = 6, kMode = 2;

syncboot::Options OptionsFromBoard() {
    syncboot::Options o;
    const std::set<std::string> faults =
        sim::TargetFaults({"busy", "busy-out", "program-stuck", "lock-stuck", "erase-stuck"});
    o.busyStuck = faults.count("busy") != 0;
    o.busyBeforeOut = faults.count("busy-out") != 0;
    o.programStuck = faults.count("program-stuck") != 0;
    o.lockStuck = faults.count("lock-stuck") != 0;
    o.eraseStuck = faults.count("erase-stuck") != 0;
    return o;
}

bool High(sim::Port port, int bit) {
    return sim::BoardOutput(port, bit) == 1;
}

class SyncBootSocket : public sim::Target, public sim::GpioDevice {
  public:
    explicit SyncBootSocket(const syncboot::Preset& preset)
        : chip_(preset, sim::MapShared("syncboot.flash", preset.flashEnd - preset.flashStart, 0xFF),
                sim::MapShared("syncboot.locks", preset.blocks.size(), 0xFF),
                *reinterpret_cast<syncboot::Stats*>(
                    sim::MapShared("syncboot.stats", sizeof(syncboot::Stats), 0).data()),
                OptionsFromBoard()),
          traceOut_(sim::TraceWanted("GPH5")),
          traceBusy_(sim::TraceWanted("GPH6")) {
        sim::AttachGpio(this);
        clock_ = High(sim::PG, kClock);
        reset_ = High(sim::PG, kReset);
    }
    ~SyncBootSocket() override { sim::DetachGpio(this); }

    void OnPortChange(sim::Port port) override {
        const uint64_t now = sim::NowNs();
        CheckPower(now);
        if (port != sim::PG) return ShowBusy(now);
        const bool reset = High(sim::PG, kReset);
        if (reset != reset_) chip_.ResetLine(reset, High(sim::PG, kMode), now);
        reset_ = reset;
        const bool clock = High(sim::PG, kClock);
        if (clock != clock_) {
            chip_.ClockEdge(clock, High(sim::PH, kDataIn), now);
            ShowOut();
        }
        clock_ = clock;
        ShowBusy(now);
    }

    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PH) return;
        const uint64_t now = sim::NowNs();
        CheckPower(now);
        if (!chip_.Powered()) return;
        ShowBusy(now);
        driveMask |= 1u << kDataOut | 1u << kBusy;
        levels = (levels & ~(1u << kDataOut | 1u << kBusy)) |
                 (chip_.DataOut() ? 1u << kDataOut : 0) | (chip_.Busy(now) ? 1u << kBusy : 0);
    }

  private:
    void CheckPower(uint64_t now) {
        const bool on = sim::TargetPowered();
        if (on && !chip_.Powered()) chip_.PowerUp(now);
        if (!on && chip_.Powered()) chip_.PowerDown();
    }
    void ShowOut() {
        if (!traceOut_ || chip_.DataOut() == outShown_) return;
        outShown_ = chip_.DataOut();
        sim::TraceLevel("GPH5", outShown_);
    }
    // The BUSY level at t in the trace, written at the moment it changed. BUSY rises just
    // after a byte's last clock edge and stays up longer than the program takes to look at it
    // again, so the change is written at the next access, behind the clock edge.
    void ShowBusy(uint64_t t) {
        if (!traceBusy_ || !chip_.Powered()) return;
        const bool busy = chip_.Busy(t);
        if (busy == busyShown_) return;
        busyShown_ = busy;
        const uint64_t at = busy ? chip_.BusyFrom() : chip_.BusyUntil();
        sim::TraceLevelAt("GPH6", busy, std::min(at, t));
    }

    syncboot::Chip chip_;
    bool clock_ = false, reset_ = false;
    bool traceOut_, traceBusy_;
    bool outShown_ = true, busyShown_ = false;
};

SIM_REGISTER(sim::RegisterTarget("syncboot", [] {
    return std::make_unique<SyncBootSocket>(
        sim::BoardPreset(syncboot::kPresets, "flash1m", "syncboot"));
}));

}  // namespace
