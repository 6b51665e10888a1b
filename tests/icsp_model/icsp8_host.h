// A bit-level programmer for driving the 8-bit ICSP chip model in tests through the pin adaptor
// (latching as the clock falls), on a clock of its own: VDD and VPP, 6-bit commands and 16-clock
// frames as the published sequences clock them, with the time between line changes a test
// chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "icsp8_chip.h"
#include "pin_adaptor.h"
#include "pin_host.h"

namespace icsp8test {
using namespace sim::icsp8;

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

struct Bench {
    explicit Bench(const char* preset = "m14-2k", int64_t badWord = -1)
        : chipPreset(*FindPreset(preset)),
          store(StoreBytes(chipPreset), 0),
          chip(chipPreset, {.store = store,
                            .stats = stats,
                            .report = [this](const std::string& s) { reports.push_back(s); },
                            .badWord = badWord}),
          pins(&chip, 1, true) {}
    Store Memory() { return Store(store, chipPreset); }

    const Preset& chipPreset;
    std::vector<uint8_t> store;
    Icsp8Stats stats{};
    std::vector<std::string> reports;
    Icsp8Chip chip;
    sim::icsp::PinAdaptor pins;
};

class Host : public icsptest::PinHost {
  public:
    explicit Host(Bench& b)
        : PinHost(b.pins, 1000, {.mclr = 0, .pgc = 0, .pgd = 0, .direction = 1}), b_(b) {}

    void Vdd(bool on) {
        powered = on;
        Step();
    }
    void Vpp(bool on) {
        lines.mclr = on ? 1 : 0;
        Step();
    }
    // VDD, then VPP (or the other way round), then the hold before the first clock.
    void Enter(bool vppFirst = false) {
        if (vppFirst) {
            Vpp(true);
            Vdd(true);
        } else {
            Vdd(true);
            Vpp(true);
        }
        Wait(10 * kUs);
    }
    void Data(int level) {
        if (lines.pgd == level && lines.direction == 1) return;
        lines.pgd = level;
        lines.direction = 1;
        Step();
    }
    void Bit(int level) {
        Data(level);
        Clock();
    }
    void Command(int c) {
        for (int i = 0; i < 6; ++i) Bit(c >> i & 1);
        Wait(kUs);
    }
    void WriteFrame(uint16_t v) {
        Bit(0);
        for (int i = 0; i < 14; ++i) Bit(v >> i & 1);
        Bit(0);
        Wait(kUs);
    }
    // The line let go, 16 clocks, the 14 bits sampled after their falling edges. drive: the
    // chip's drive at each rising edge.
    uint16_t ReadFrame(std::vector<int>* drive = nullptr) {
        lines.pgd = -1;
        lines.direction = 0;
        Step();
        uint16_t v = 0;
        for (int i = 0; i < 16; ++i) {
            lines.pgc = 1;
            Step();
            if (drive) drive->push_back(b_.chip.PgdDrive());
            lines.pgc = 0;
            Step();
            if (i >= 1 && i <= 14) v |= static_cast<uint16_t>(b_.pins.PgdToBoard() << (i - 1));
        }
        Wait(kUs);
        return v;
    }
    uint16_t Read(int command) {
        Command(command);
        return ReadFrame();
    }
    void Load(int command, uint16_t v) {
        Command(command);
        WriteFrame(v);
    }

  private:
    Bench& b_;
};

}  // namespace icsp8test
