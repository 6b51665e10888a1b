// The FPGA image "SWD", with the byte map of framework/engines/swd.h: SWDIO as seen on the line,
// its drive and level, SWCLK and the target reset line. SWDIO resolves the board's drive, the
// target's and a pull-up. Edges with both sides driving different levels are counted as
// contention in "$ROOT/.board/swd_engine.stats" (with the number of clock edges, the virtual
// time of the last one and the edges while the timer interrupt was not masked), so tests can
// assert a clean turnaround and masked traffic, and benchmarks can take the board time of a run.
#include <cstdint>

#include "board_state.h"
#include "framework/engines/swd.h"
#include "framework/regs.h"
#include "sim.h"
#include "targets/swd/swd_wire.h"

namespace {
using sim::swd::Pin;
namespace bytes = engine::swd;

struct EngineStats {
    uint64_t risingEdges;
    uint64_t contentions;
    uint64_t lastEdgeNs;     // virtual time of the last rising edge in the process that made it
    uint64_t unmaskedEdges;  // rising edges while the board's timer interrupt was not masked
};

class SwdEngine final : public sim::FpgaEngine {
  public:
    SwdEngine()
        : stats_(reinterpret_cast<EngineStats*>(
              sim::MapShared("swd_engine.stats", sizeof(EngineStats), 0).data())),
          traceIo_(sim::TraceWanted("SWDIO")),
          traceClk_(sim::TraceWanted("SWCLK")),
          traceRst_(sim::TraceWanted("SWRST")) {}

    uint8_t Read(uint32_t off) override {
        switch (off) {
            case bytes::SWDIO_IN:
                return static_cast<uint8_t>(Line());
            case bytes::SWDIO_DRIVE:
                return host_.driven;
            case bytes::SWDIO_OUT:
                return static_cast<uint8_t>(out_);
            case bytes::SWCLK:
                return static_cast<uint8_t>(clk_);
            case bytes::NRESET:
                return static_cast<uint8_t>(reset_);
            default:
                return 0;
        }
    }

    void Write(uint32_t off, uint8_t value) override {
        switch (off) {
            case bytes::SWDIO_DRIVE:
                host_.driven = value & 1;
                break;
            case bytes::SWDIO_OUT:
                out_ = value & 1;
                break;
            case bytes::SWCLK:
                Clock(value & 1);
                break;
            case bytes::NRESET:
                reset_ = value & 1;
                if (traceRst_) sim::TraceLevel("SWRST", reset_);
                if (sim::swd::SwdWire* t = Wire()) t->SetResetLine(reset_ == 0);
                break;
            default:
                return;
        }
        host_.level = out_;
        TraceLine();
    }

  private:
    sim::swd::SwdWire* Wire() {
        if (!looked_) {
            wire_ = dynamic_cast<sim::swd::SwdWire*>(sim::SocketTarget());
            looked_ = true;
        }
        return wire_;
    }
    Pin TargetPin() {
        sim::swd::SwdWire* t = Wire();
        return t ? t->SwdioDrive() : Pin{};
    }
    int Line() { return sim::swd::ResolveSwdio(host_, TargetPin()); }

    void Clock(int level) {
        if (level == clk_) return;
        clk_ = level;
        if (traceClk_) sim::TraceLevel("SWCLK", clk_);
        sim::swd::SwdWire* t = Wire();
        if (!t) return;
        if (clk_) {
            ++stats_->risingEdges;
            stats_->lastEdgeNs = sim::NowNs();
            if (!(sim::State().intctl[regs::INTMSK / 4] & regs::INTMSK_TIMER4))
                ++stats_->unmaskedEdges;
            const Pin target = t->SwdioDrive();
            if (host_.driven && target.driven && host_.level != target.level) ++stats_->contentions;
        }
        t->SwclkEdge(clk_ == 1, host_);
    }

    void TraceLine() {
        if (!traceIo_) return;
        const int line = Line();
        if (line != lastLine_) sim::TraceLevel("SWDIO", lastLine_ = line);
    }

    EngineStats* stats_;
    const bool traceIo_, traceClk_, traceRst_;
    bool looked_ = false;
    sim::swd::SwdWire* wire_ = nullptr;
    Pin host_{false, 0};
    int out_ = 0, clk_ = 0, reset_ = 1, lastLine_ = -1;
};

SIM_REGISTER(sim::RegisterEngine("SWD", [] { return std::make_unique<SwdEngine>(); }));

}  // namespace
