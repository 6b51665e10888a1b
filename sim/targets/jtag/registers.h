// A data register of fixed length for the chips behind a TAP: a shift chain that Capture loads
// and Update hands back, with the number of bits shifted since the capture (so a chip can
// refuse an update whose shift count does not match its register).
#pragma once

#include <cstddef>
#include <functional>

#include "shift_chain.h"
#include "tap.h"

namespace sim::jtag {

// A register whose capture and update are the chip's.
class FieldRegister final : public DataRegister {
  public:
    using CaptureFn = std::function<void(ShiftChain&)>;
    // shifts: the bits shifted since the capture.
    using UpdateFn = std::function<void(const ShiftChain&, size_t shifts)>;

    FieldRegister(size_t length, CaptureFn capture, UpdateFn update = {})
        : chain_(length), capture_(std::move(capture)), update_(std::move(update)) {}

    void Capture() override {
        shifts_ = 0;
        if (capture_) capture_(chain_);
    }
    int Out() override { return chain_.Out(); }
    void Shift(int tdi) override {
        chain_.Shift(tdi);
        ++shifts_;
    }
    void Update() override {
        if (update_) update_(chain_, shifts_);
    }

    const ShiftChain& Chain() const { return chain_; }

  private:
    ShiftChain chain_;
    size_t shifts_ = 0;
    CaptureFn capture_;
    UpdateFn update_;
};

}  // namespace sim::jtag
