// A background-debug host for driving the target model in tests: bit cells at a clock of the
// test's choosing (the chip's own by default), sync requests measured to the nanosecond, and
// a chip on a fake supply, reset line and memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "link.h"

namespace bdmtest {
using namespace sim::bdm;

struct Bench {
    explicit Bench(const Preset& p, ClockChoice clock = {}, LinkFaults lf = {}, ChipFaults cf = {})
        : store(StoreBytes(p), 0), chip(p, store, counts, clock, cf), link(chip, counts, lf) {}
    std::vector<uint8_t> store;
    Counts counts;
    Chip chip;
    Link link;
};

class Host {
  public:
    // hostRatio: the host's bit clock over the chip's (1: the same clock).
    explicit Host(Bench& b, double hostRatio = 1.0)
        : b_(b), cycleNs_(b.chip.Clock().CycleNs() / hostRatio) {}

    uint64_t now = 1000;

    // Power on with the reset held, then reset released with the wire low (background) or
    // high; the wire released afterwards.
    void PowerUp(bool background = true) {
        b_.link.ResetLine(false, now);
        b_.link.Supply(true, now);
        if (background) Drive(0);
        Wait(1000);
        b_.link.ResetLine(true, now);
        Wait(1000);
        Drive(1);
        Wait(1000);
    }

    void SendByte(uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const uint64_t start = now;
            Drive(0);
            now = start + Ns(byte >> bit & 1 ? kHostOneLow : kHostZeroLow);
            Drive(1);
            now = start + Ns(kCellCycles);
        }
    }
    void Send(std::initializer_list<int> bytes) {
        for (int b : bytes) SendByte(static_cast<uint8_t>(b));
    }

    // Receive cells; the first starts after waitCycles of the host's clock.
    uint32_t Receive(int bits, double waitCycles = 160) {
        now += Ns(waitCycles);
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            const uint64_t start = now;
            Drive(0);
            now = start + Ns(kHostOneLow);
            Drive(1);
            now = start + Ns(kSampleCycles);
            value = value << 1 | static_cast<uint32_t>(Wire());
            now = start + Ns(kCellCycles);
        }
        return value;
    }

    // A sync request of lowCycles; the answer's start (after the release) and length in ns,
    // both 0 when none came within 1000 cycles.
    struct Answer {
        uint64_t delayNs = 0, lowNs = 0;
    };
    Answer Sync(double lowCycles = 256) {
        Drive(0);
        now += Ns(lowCycles);
        Drive(1);
        const uint64_t released = now;
        std::vector<Edge> edges;
        b_.link.TargetDrive(now + Ns(1000), edges);
        Answer a;
        for (size_t i = 0; i + 1 < edges.size(); ++i)
            if (edges[i].level == 0 && edges[i + 1].level == 1) {
                a.delayNs = edges[i].ns - released;
                a.lowNs = edges[i + 1].ns - edges[i].ns;
                break;
            }
        now += Ns(1000);
        return a;
    }

    void Wait(double cycles) { now += Ns(cycles); }
    void Drive(int level) { b_.link.HostDrive({now, level}); }

    // The wire now: the chip's drive as it planned it, released by the host.
    int Wire() {
        edges_.clear();
        b_.link.TargetDrive(now, edges_);
        for (const Edge& e : edges_) target_ = e.level;
        return target_;
    }

    uint64_t Ns(double cycles) const {
        return static_cast<uint64_t>(std::llround(cycles * cycleNs_));
    }

  private:
    Bench& b_;
    double cycleNs_;
    int target_ = 1;
    std::vector<Edge> edges_;
};

}  // namespace bdmtest
