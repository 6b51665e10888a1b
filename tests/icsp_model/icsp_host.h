// A bit-level ICSP programmer for driving the 16-bit chip model in tests through the pin adaptor,
// on a clock of its own: entry, SIX and REGOUT as the published sequences clock them, with the
// time between line changes a test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "icsp16_chip.h"
#include "icsp16_cpu.h"
#include "pin_adaptor.h"
#include "pin_host.h"

namespace icsptest {
using namespace sim::icsp16;

constexpr uint32_t kKey = 0x4D434851;
constexpr uint64_t kMs = 1'000'000;

struct Bench {
    explicit Bench(const char* preset = "a-22016", NvmFaults faults = {}, int floatLevel = 1,
                   bool executiveFails = false)
        : chipPreset(*FindPreset(preset)),
          store(StoreBytes(chipPreset), 0),
          chip(chipPreset, {.store = store,
                            .stats = stats,
                            .report = [this](const std::string& s) { reports.push_back(s); },
                            .faults = faults,
                            .executiveFails = executiveFails}),
          pins(&chip, floatLevel) {}

    const Preset& chipPreset;
    std::vector<uint8_t> store;
    Icsp16Stats stats{};
    std::vector<std::string> reports;
    Icsp16Chip chip;
    sim::icsp::PinAdaptor pins;
};

class Host : public PinHost {
  public:
    explicit Host(Bench& b)
        : PinHost(b.pins, 200, {.mclr = 1, .pgc = 0, .pgd = 0, .direction = 1}), b_(b) {}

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
    // Enhanced ICSP: a word most significant bit first, each bit latched as PGC rises.
    void SendWord(uint16_t word) {
        lines.direction = 1;
        for (int i = 15; i >= 0; --i) Bit(word >> i & 1);
    }
    // The programmer lets go of PGD.
    void Release() {
        lines.pgd = -1;
        lines.direction = 0;
        Step();
    }
    // PGD as the board reads it now.
    int PgdNow() {
        b_.pins.Sample(now);
        return b_.pins.PgdToBoard();
    }
    // A word from the executive, each bit read after PGC falls (and checked to have been there
    // since PGC rose).
    uint16_t ReceiveWord(bool* steady = nullptr) {
        uint16_t v = 0;
        for (int i = 0; i < 16; ++i) {
            lines.pgc = 1;
            Step();
            const int atRise = PgdNow();
            lines.pgc = 0;
            Step();
            const int bit = PgdNow();
            if (steady && atRise != bit) *steady = false;
            v = static_cast<uint16_t>(v << 1 | bit);
        }
        return v;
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

// The CPU and flash controller of a chip on their own, fed SIX words 20 us apart.
struct Core {
    explicit Core(const char* preset = "a-22016")
        : chipPreset(*FindPreset(preset)),
          store(StoreBytes(chipPreset), 0),
          nvm(chipPreset, store, {}, stats, [this](const std::string& s) { reports.push_back(s); }),
          cpu(chipPreset, nvm, stats, [this](const std::string& s) { reports.push_back(s); }) {
        nvm.Enter();
        cpu.Reset();
    }
    void Run(std::initializer_list<uint32_t> words) { Run(std::vector<uint32_t>(words)); }
    void Run(const std::vector<uint32_t>& words) {
        for (uint32_t w : words) cpu.Six(w, now += 20'000);
    }
    const Preset& chipPreset;
    std::vector<uint8_t> store;
    Icsp16Stats stats{};
    std::vector<std::string> reports;
    Nvm nvm;
    Cpu cpu;
    uint64_t now = 0;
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
