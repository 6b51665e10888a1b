// A bit-level ICSP programmer for driving the 16-bit chip model in tests through the pin adaptor,
// on a clock of its own: entry, SIX and REGOUT as the published sequences clock them, with the
// time between line changes a test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "icsp16_chip.h"
#include "pin_adaptor.h"

namespace icsptest {
using namespace sim::icsp16;

constexpr uint32_t kKey = 0x4D434851;
constexpr uint64_t kMs = 1'000'000;

struct Bench {
    explicit Bench(const char* preset = "a-22016", NvmFaults faults = {}, int floatLevel = 1)
        : chipPreset(*FindPreset(preset)),
          store(StoreBytes(chipPreset.instructions), 0),
          chip(chipPreset, {.store = store,
                            .stats = stats,
                            .report = [this](const std::string& s) { reports.push_back(s); },
                            .faults = faults}),
          pins(&chip, floatLevel) {}

    const Preset& chipPreset;
    std::vector<uint8_t> store;
    Icsp16Stats stats{};
    std::vector<std::string> reports;
    Icsp16Chip chip;
    sim::icsp::PinAdaptor pins;
};

class Host {
  public:
    explicit Host(Bench& b) : b_(b) {}

    uint64_t now = 0;
    uint64_t edgeNs = 200;  // between two line changes
    sim::icsp::BoardLines lines{.mclr = 1, .pgc = 0, .pgd = 0, .direction = 1};
    bool powered = false;

    void Apply() { b_.pins.Update(lines, powered, now); }
    void Wait(uint64_t ns) { now += ns; }
    void Step() {
        now += edgeNs;
        Apply();
    }
    void PowerOn() {
        powered = true;
        Apply();
        Wait(20 * kMs);
    }
    void PowerOff() {
        powered = false;
        Apply();
    }
    void Mclr(int level) {
        lines.mclr = level;
        Step();
    }
    void Pgd(int level) {
        if (lines.pgd == level) return;
        lines.pgd = level;
        Step();
    }
    void Clock() {
        lines.pgc = 1;
        Step();
        lines.pgc = 0;
        Step();
    }
    void Bit(int level) {
        Pgd(level);
        Clock();
    }
    // The MCLR pulse, the key MSB first, MCLR high and the hold, the extra clocks.
    void Enter(uint32_t key = kKey, int extraClocks = 5, uint64_t holdNs = 26 * kMs) {
        lines.direction = 1;
        lines.pgd = 0;
        Mclr(1);
        Wait(kMs);
        Mclr(0);
        Wait(kMs);
        for (int i = 31; i >= 0; --i) Bit(key >> i & 1);
        Pgd(0);
        Wait(kMs);
        Mclr(1);
        Wait(holdNs);
        for (int i = 0; i < extraClocks; ++i) Clock();
    }
    void Six(uint32_t word) {
        lines.direction = 1;
        lines.pgd = lines.pgd < 0 ? 0 : lines.pgd;
        for (int i = 0; i < 4; ++i) Bit(0);
        for (int i = 0; i < 24; ++i) Bit(word >> i & 1);
    }
    // W0 := value, VISI := W0, NOP (the value the next REGOUT reads).
    void LoadVisi(uint16_t value) {
        Six(0x200000 | uint32_t{value} << 4);
        Six(0x883C20);
        Six(0);
    }
    // REGOUT's command 0001 and the first idle clocks.
    void RegoutCommand(int idleClocks) {
        Bit(1);
        Pgd(0);
        for (int i = 0; i < 3 + idleClocks; ++i) Clock();
    }
    // Command 0001, eight idle clocks, then PGD released and 16 bits sampled while PGC is high.
    uint16_t Regout() {
        RegoutCommand(8);
        lines.pgd = -1;
        lines.direction = 0;
        Step();
        uint16_t v = 0;
        for (int i = 0; i < 16; ++i) {
            lines.pgc = 1;
            Step();
            v |= static_cast<uint16_t>(b_.pins.PgdToBoard() << i);
            lines.pgc = 0;
            Step();
        }
        lines.pgd = 0;
        lines.direction = 1;
        Step();
        return v;
    }

  private:
    Bench& b_;
};

// Words of the instruction subset, for the tests' streams.
constexpr uint32_t MovLit(uint32_t lit, uint32_t w) {
    return 0x200000 | (lit & 0xFFFF) << 4 | w;
}
constexpr uint32_t MovToVisi(uint32_t w) {
    return 0x883C20 | w;
}
constexpr uint32_t kNop = 0, kGoto200 = 0x040200;

}  // namespace icsptest
