// The I2C EEPROM in the board's socket: "target = i2ceeprom" in the board description, with
// "target.preset" (a row of presets.h, default addr8-256), "target.state" (the base name of its
// files under "$ROOT/.board/", default "i2ceeprom": the memory in .mem, the chip's counters in
// .stats), "target.pins" (its address pins A2-A0 as a number, default 0) and "target.twr" (the
// write cycle in microseconds, default 5000). SCL is GPG6; SDA is GPG5 behind an open-drain
// buffer whose direction GPG2 sets (high: the board drives the bus, low: GPG5 reads it); both
// bus lines have pull-ups. The chip runs from VCC. The resolved lines can be traced as "SCL" and
// "SDA".
#include <string>

#include "board_preset.h"
#include "chip.h"
#include "sim.h"

namespace {

constexpr int kScl = 6, kSda = 5, kDirection = 2;  // port G

// A line the board does not drive is pulled up.
int Level(int bit) {
    return sim::BoardOutput(sim::PG, bit) == 0 ? 0 : 1;
}
bool BoardDrivesSda() {
    return sim::BoardOutput(sim::PG, kDirection) == 1;
}

class EepromSocket : public sim::Target, public sim::GpioDevice {
  public:
    EepromSocket()
        : preset_(sim::BoardPreset(i2ceeprom::kPresets, i2ceeprom::kDefaultPreset, "i2ceeprom")),
          counters_(*reinterpret_cast<i2ceeprom::Counters*>(
              sim::MapShared(StateName() + ".stats", sizeof(i2ceeprom::Counters), 0).data())),
          chip_(preset_, sim::MapShared(StateName() + ".mem", preset_.size, 0xFF), counters_,
                [] { return sim::NowNs(); },
                {.pins = static_cast<uint8_t>(sim::BoardParamInt("target.pins", 0) & 7),
                 .writeCycleNs =
                     static_cast<uint64_t>(sim::BoardParamInt("target.twr", 5000)) * 1000}),
          tracedScl_(sim::TraceWanted("SCL")),
          tracedSda_(sim::TraceWanted("SDA")) {
        sim::AttachGpio(this);
        Follow();
    }
    ~EepromSocket() override { sim::DetachGpio(this); }

    void OnPortChange(sim::Port) override { Follow(); }

    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PG || BoardDrivesSda()) return;
        driveMask |= 1u << kSda;
        if (sda_)
            levels |= 1u << kSda;
        else
            levels &= ~(1u << kSda);
    }

  private:
    static std::string StateName() { return sim::BoardParam("target.state", "i2ceeprom"); }

    void Follow() {
        const bool on = sim::ChannelPowered(1);
        if (on != chip_.Powered()) on ? chip_.PowerUp() : chip_.PowerDown();
        const int scl = Level(kScl);
        const int board = BoardDrivesSda() ? Level(kSda) : 1;
        // The chip's answer to an edge can move its own pull; the bus settles after that.
        for (int round = 0; round < 3; ++round) {
            const int sda = board && !chip_.PullsSdaLow() ? 1 : 0;
            chip_.Lines(scl, sda);
            Trace(scl, sda);
            if ((board && !chip_.PullsSdaLow() ? 1 : 0) == sda) break;
        }
    }
    // The first report gives the trace its starting levels.
    void Trace(int scl, int sda) {
        if (tracedScl_ && scl != scl_) sim::TraceLevel("SCL", scl);
        if (tracedSda_ && sda != sda_) sim::TraceLevel("SDA", sda);
        scl_ = scl;
        sda_ = sda;
    }

    const i2ceeprom::Preset& preset_;
    i2ceeprom::Counters& counters_;
    i2ceeprom::Chip chip_;
    const bool tracedScl_, tracedSda_;
    int scl_ = -1, sda_ = -1;  // not known yet
};

SIM_REGISTER(sim::RegisterTarget("i2ceeprom", [] { return std::make_unique<EepromSocket>(); }));

}  // namespace
