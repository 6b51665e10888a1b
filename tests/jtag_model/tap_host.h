// A JTAG host for driving the target model in tests (TCK pulses with TMS and TDI, TDO sampled
// before each rising edge, the standard scans from Run-Test/Idle), and a target on a fake
// clock, supply and memory.
#pragma once

#include <cstdint>
#include <vector>

#include "jtag_target.h"

namespace jtagtest {
using namespace sim::jtag;

struct Bench {
    explicit Bench(const char* name, TargetFaults faults = {})
        : preset(*FindPreset(name)), store(StoreBytes(preset), 0), target(preset, Env(), faults) {}
    TargetEnv Env() {
        return {[this] { return now; }, [this] { return powered; }, std::span<uint8_t>(store),
                &stats};
    }
    void PowerCycle() {
        powered = false;
        target.Tdo();
        powered = true;
        target.Tdo();
    }

    JtagPreset preset;
    uint64_t now = 0;
    bool powered = true;
    WireStats stats{};
    std::vector<uint8_t> store;
    JtagTarget target;
};

constexpr uint64_t kHalfClockNs = 500;

class TapHost {
  public:
    explicit TapHost(Bench& b) : b_(b) {}

    // One clock; the TDO bit it shifts out (sampled before the rising edge).
    int Clock(int tms, int tdi = 0) {
        const int tdo = b_.target.Tdo();
        b_.now += kHalfClockNs;
        b_.target.TckEdge(true, tms, tdi);
        b_.now += kHalfClockNs;
        b_.target.TckEdge(false, tms, tdi);
        return tdo;
    }
    void Clocks(int tms, int n) {
        for (int i = 0; i < n; ++i) Clock(tms);
    }
    // Test-Logic-Reset, then Run-Test/Idle.
    void Reset() {
        Clocks(1, 5);
        Clock(0);
    }
    // In Shift-xR: the bits least significant first, TMS high with the last (to Exit1).
    uint64_t Shift(uint64_t value, int n) {
        uint64_t out = 0;
        for (int i = 0; i < n; ++i) out |= uint64_t(Clock(i == n - 1, (value >> i) & 1)) << i;
        return out;
    }
    std::vector<int> Shift(const std::vector<int>& bits) {
        std::vector<int> out;
        for (size_t i = 0; i < bits.size(); ++i)
            out.push_back(Clock(i + 1 == bits.size(), bits[i]));
        return out;
    }
    // From Run-Test/Idle: the instruction scan, back to Run-Test/Idle; the captured bits.
    uint64_t ShiftIr(uint64_t value, int n = 8) {
        Clock(1);
        Clock(1);
        Clock(0);
        Clock(0);
        const uint64_t captured = Shift(value, n);
        Clock(1);
        Clock(0);
        return captured;
    }
    // From Run-Test/Idle: a data scan, back to Run-Test/Idle; the captured bits.
    uint64_t ShiftDr(uint64_t value, int n) {
        ToShiftDr();
        const uint64_t captured = Shift(value, n);
        Clock(1);
        Clock(0);
        return captured;
    }
    std::vector<int> ShiftDr(const std::vector<int>& bits) {
        ToShiftDr();
        std::vector<int> captured = Shift(bits);
        Clock(1);
        Clock(0);
        return captured;
    }
    TapState State() const { return b_.target.TapPort().State(); }
    void ToShiftDr() {
        Clock(1);
        Clock(0);
        Clock(0);
    }

  private:
    Bench& b_;
};

}  // namespace jtagtest
