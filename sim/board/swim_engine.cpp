// The FPGA image "SWIM" (byte map in framework/engines/swim.h): the falling edge of line 4
// (GPG6) sends the bit in byte 0 at the target's low speed, 22 SWIM clocks of two periods of
// the clock synthesizer's output each (0 is 20 low and 2 high, 1 is 2 low and 20 high), and
// line 2 (GPH6) reads 1 once it is out; without a synthesizer clock no bit goes out. Byte 1
// drives the line directly (activation). The engine decodes what the target sends: byte 8 is
// 0 after each host bit and counts the target's bits after it (a lone NACK counts none: 1 is
// the ACK, 10 or more a whole data frame), byte 9 is the data of the last ten bits. The line
// is traced as "SWIM"; "$ROOT/.board/swim_engine.stats" counts the bits each way and keeps
// the virtual time of the last one (three 64-bit words).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "clock_synth.h"
#include "framework/engines/swim.h"
#include "sim.h"
#include "targets/swim/swim_wire.h"

namespace {
using sim::swim::Edge;
namespace eng = swim_engine;

struct EngineStats {
    uint64_t hostBits;
    uint64_t targetBits;
    uint64_t lastBitNs;
};

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

class SwimEngine final : public sim::FpgaEngine, public sim::GpioDevice {
  public:
    SwimEngine()
        : stats_(reinterpret_cast<EngineStats*>(
              sim::MapShared("swim_engine.stats", sizeof(EngineStats), 0).data())),
          traced_(sim::TraceWanted("SWIM")) {
        strobe_ = sim::BoardOutput(sim::PG, eng::kStrobeGpgBit) == 1;
        sim::AttachGpio(this);
    }
    ~SwimEngine() override { sim::DetachGpio(this); }

    uint8_t Read(uint32_t off) override {
        Sync(sim::NowNs());
        switch (off) {
            case eng::kBitOut:
                return bitOut_;
            case eng::kLineLevel:
                return line_;
            case eng::kRxStatus:
                return status_;
            case eng::kRxByte:
                return rxByte_;
            default:
                return 0;
        }
    }

    void Write(uint32_t off, uint8_t value) override {
        const uint64_t now = sim::NowNs();
        Sync(now);
        if (off == eng::kBitOut) bitOut_ = value & 1;
        if (off == eng::kLineLevel) {
            line_ = value & 1;
            HostEdge({now, line_});
        }
    }

    void OnPortChange(sim::Port port) override {
        if (port != sim::PG) return;
        const uint64_t now = sim::NowNs();
        Sync(now);
        const bool high = sim::BoardOutput(sim::PG, eng::kStrobeGpgBit) == 1;
        if (strobe_ && !high) StartBit(now);
        strobe_ = high;
    }

    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PH) return;
        const uint64_t now = sim::NowNs();
        Sync(now);
        driveMask |= eng::kBitDoneMask;
        if (now >= bitDoneNs_)
            levels |= eng::kBitDoneMask;
        else
            levels &= ~eng::kBitDoneMask;
    }

  private:
    sim::swim::SwimWire* Wire() {
        if (!looked_) {
            wire_ = dynamic_cast<sim::swim::SwimWire*>(sim::SocketTarget());
            looked_ = true;
        }
        return wire_;
    }

    // One SWIM clock: two periods of the synthesizer's output (0 without a clock).
    static double ClockNs() {
        const uint32_t hz = sim::SynthOutputHz();
        return hz ? 2e9 / hz : 0;
    }

    void StartBit(uint64_t now) {
        status_ = 0;
        rxCount_ = 0;
        const double c = ClockNs();
        if (c == 0) {
            bitDoneNs_ = kNever;
            return;
        }
        const uint64_t low = static_cast<uint64_t>((bitOut_ ? 2 : 20) * c);
        HostEdge({now, 0});
        HostEdge({now + low, line_});
        bitDoneNs_ = now + static_cast<uint64_t>(22 * c);
        ++stats_->hostBits;
        stats_->lastBitNs = bitDoneNs_;
    }

    void HostEdge(const Edge& e) {
        if (sim::swim::SwimWire* w = Wire()) w->HostDrive(e);
        host_.push_back(e);
    }

    // Takes every change of either side up to now in time order: the line's level for the
    // trace, and the target's bits.
    void Sync(uint64_t now) {
        if (sim::swim::SwimWire* w = Wire()) {
            std::vector<Edge> from;
            w->TargetDrive(now, from);
            target_.insert(target_.end(), from.begin(), from.end());
        }
        while (true) {
            const bool h = !host_.empty() && host_.front().ns <= now;
            const bool t = !target_.empty() && target_.front().ns <= now;
            if (!h && !t) break;
            if (h && (!t || host_.front().ns <= target_.front().ns)) {
                hostLevel_ = host_.front().level;
                Line(host_.front().ns);
                host_.pop_front();
            } else {
                const Edge e = target_.front();
                target_.pop_front();
                if (e.level == 0 && targetLevel_ == 1) targetFallNs_ = e.ns;
                if (e.level == 1 && targetLevel_ == 0) TargetLow(e.ns - targetFallNs_, e.ns);
                targetLevel_ = e.level;
                Line(e.ns);
            }
        }
    }

    void Line(uint64_t ns) {
        const int level = hostLevel_ & targetLevel_;
        if (level == lineLevel_) return;
        lineLevel_ = level;
        if (traced_) sim::TraceLevelAt("SWIM", level, ns);
    }

    void TargetLow(uint64_t lowNs, uint64_t ns) {
        const double c = ClockNs();
        if (c == 0) return;
        const double clocks = static_cast<double>(lowNs) / c;
        if (clocks > 64) return;  // the synchronisation frame
        const int bit = clocks <= 11 ? 1 : 0;
        ++stats_->targetBits;
        stats_->lastBitNs = ns;
        if (rxCount_ == 0 && bit == 0) return;  // a NACK leaves the status at 0
        ++rxCount_;
        shift_ = (shift_ << 1 | static_cast<uint32_t>(bit)) & 0x3FF;
        status_ = static_cast<uint8_t>(std::min(rxCount_, 255));
        if (rxCount_ >= 10) rxByte_ = static_cast<uint8_t>(shift_ >> 1);
    }

    EngineStats* stats_;
    const bool traced_;
    bool looked_ = false;
    sim::swim::SwimWire* wire_ = nullptr;
    bool strobe_ = false;
    uint8_t bitOut_ = 0, line_ = 1, status_ = 0, rxByte_ = 0;
    uint64_t bitDoneNs_ = 0;
    int rxCount_ = 0;
    uint32_t shift_ = 0;
    std::deque<Edge> host_, target_;
    int hostLevel_ = 1, targetLevel_ = 1, lineLevel_ = 1;
    uint64_t targetFallNs_ = 0;
};

SIM_REGISTER(sim::RegisterEngine("SWIM", [] { return std::make_unique<SwimEngine>(); }));

}  // namespace
