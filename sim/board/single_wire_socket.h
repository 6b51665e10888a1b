// A target in the socket that talks through the board's single-wire adapter: the UART1 peer and
// GPIO plumbing of a boot ROM on that line. The ROM (Receive, Next, Peek) lives here; the
// model's socket says when it runs by calling Start and Stop from its Check, which runs at every
// change of the board's lines (the supply, the reset and the strap lines are all GPIO lines this
// process drives, so nothing else can start or stop the chip).
#pragma once

#include <utility>

#include "sim.h"
#include "single_wire.h"
#include "uart1.h"

namespace sim {

template <typename Rom>
class SingleWireSocket : public Target, public UartPeer, public GpioDevice {
  public:
    template <typename... Args>
    explicit SingleWireSocket(Args&&... romArgs) : rom_(std::forward<Args>(romArgs)...) {
        AttachGpio(this);
        line_.Direction(DirectionHigh(), NowNs());
    }
    ~SingleWireSocket() override { DetachGpio(this); }

    void OnPortChange(Port port) override {
        if (port == PG) line_.Direction(DirectionHigh(), NowNs());
        Check();
    }
    void UartFromBoard(const UartByte& byte, const UartFormat& format) override {
        if (running_) line_.FromBoard(byte, format);
    }
    bool UartToBoard(uint64_t nowNs, UartByte& byte) override {
        return running_ && line_.Pump(rom_, nowNs, NowNs(), byte);
    }

  protected:
    // Looks at the chip's supply and lines.
    virtual void Check() = 0;
    Rom& rom() { return rom_; }
    bool Running() const { return running_; }
    // The ROM was (re)started or stopped by the caller; nothing stays in flight on the line.
    void Start() {
        line_.Clear();
        running_ = true;
    }
    void Stop() {
        line_.Clear();
        running_ = false;
    }

  private:
    static bool DirectionHigh() { return BoardOutput(PG, 7) == 1; }  // target line 6

    Rom rom_;
    SingleWireLine line_;
    bool running_ = false;
};

}  // namespace sim
