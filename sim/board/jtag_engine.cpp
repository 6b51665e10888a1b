// The FPGA image "JTAG" (engine::jtag in framework/engines/jtag.h): TCK, TMS and TDI driven from
// their engine bytes, TDO sampled in byte 0, and the two reset lines. The target takes TMS and TDI
// on the rising TCK edge and changes TDO on the falling one. Its TAP answers only after the reset
// line (byte 8) rose and then the reset pulse line (byte 6) went low and high again, and stops
// answering when byte 8 falls. Lines "TCK", "TMS", "TDI" and "TDO" can be traced.
#include <cstdint>

#include "framework/engines/jtag.h"
#include "sim.h"
#include "targets/jtag/jtag_wire.h"

namespace {
using namespace engine::jtag;

class JtagEngine final : public sim::FpgaEngine {
  public:
    JtagEngine()
        : traceTck_(sim::TraceWanted("TCK")),
          traceTms_(sim::TraceWanted("TMS")),
          traceTdi_(sim::TraceWanted("TDI")),
          traceTdo_(sim::TraceWanted("TDO")) {}

    uint8_t Read(uint32_t off) override {
        if (off == TDO) return static_cast<uint8_t>(Tdo());
        return off < sizeof bytes_ ? bytes_[off] : 0;
    }

    void Write(uint32_t off, uint8_t value) override {
        if (off >= sizeof bytes_) return;
        value &= 1;
        const uint8_t before = bytes_[off];
        bytes_[off] = value;
        switch (off) {
            case TCK:
                if (value != before) Clock(value);
                break;
            case TMS:
                if (traceTms_ && value != before) sim::TraceLevel("TMS", value);
                break;
            case TDI:
                if (traceTdi_ && value != before) sim::TraceLevel("TDI", value);
                break;
            case RESET:
                if (!value) pulseSeen_ = pulseLow_ = false;
                Hold();
                break;
            case RESET_PULSE:
                if (bytes_[RESET] && !value) pulseLow_ = true;
                if (bytes_[RESET] && value && pulseLow_) pulseSeen_ = true;
                Hold();
                break;
            default:
                break;
        }
    }

  private:
    sim::jtag::JtagWire* Wire() {
        if (!looked_) {
            wire_ = dynamic_cast<sim::jtag::JtagWire*>(sim::SocketTarget());
            looked_ = true;
            if (wire_) wire_->SetHeld(!(bytes_[RESET] && pulseSeen_));
        }
        return wire_;
    }
    int Tdo() {
        sim::jtag::JtagWire* w = Wire();
        return w ? w->Tdo() : 1;
    }
    void Hold() {
        if (sim::jtag::JtagWire* w = Wire()) w->SetHeld(!(bytes_[RESET] && pulseSeen_));
    }
    void Clock(int level) {
        if (traceTck_) sim::TraceLevel("TCK", level);
        sim::jtag::JtagWire* w = Wire();
        if (!w) return;
        w->TckEdge(level == 1, bytes_[TMS], bytes_[TDI]);
        if (traceTdo_ && level == 0) {
            const int tdo = w->Tdo();
            if (tdo != lastTdo_) sim::TraceLevel("TDO", lastTdo_ = tdo);
        }
    }

    const bool traceTck_, traceTms_, traceTdi_, traceTdo_;
    // Power-on levels: TCK low, the reset lines as if nothing drove them.
    uint8_t bytes_[16] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    bool pulseLow_ = false, pulseSeen_ = false;
    bool looked_ = false;
    sim::jtag::JtagWire* wire_ = nullptr;
    int lastTdo_ = -1;
};

SIM_REGISTER(sim::RegisterEngine("JTAG", [] { return std::make_unique<JtagEngine>(); }));

}  // namespace
