// The FPGA's serial configuration port: GPE0 low starts a configuration, the FPGA pulls its
// status line GPE2 low until it is ready and then releases it (the pull-up takes it high),
// and takes one bit on GPH6 at each rising edge of GPH7, LSB first. A complete image of
// 6818 bytes configures it: the image's header names the engine it provides.
//
// Faults from the board description, for the first "fault.fpga.faulty_tries" configurations of
// a process (default: all):
//   fault.fpga.status_late_polls = N   the status line stays low for N reads after the start
//                                       (default 2)
//   fault.fpga.drop_after_byte = N     the status line drops once byte N (from 0) is in
#include <array>
#include <cstring>
#include <string>

#include "fpga_image.h"
#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

constexpr int kStart = 0, kStatus = 2, kData = 6, kClock = 7;

class FpgaConfigPort final : public GpioDevice {
  public:
    void OnPortChange(Port port) override {
        if (port == PE) WatchStart();
        if (port == PH) WatchClock();
    }
    uint32_t Ports() const override { return 1u << PE | 1u << PH; }

    void DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != PE) return;
        bool low = false;
        switch (state_) {
            case State::Reset:
                low = true;
                break;
            case State::Waiting:
                if (lowReads_ < lateBy_) {
                    ++lowReads_;
                    low = true;
                } else {
                    state_ = State::Receiving;
                }
                break;
            case State::Failed:
                low = true;
                break;
            default:
                break;
        }
        if (low) {
            driveMask |= 1u << kStatus;
            levels &= ~(1u << kStatus);
        }
    }

  private:
    enum class State { Idle, Reset, Waiting, Receiving, Failed, Configured };

    void WatchStart() {
        int start = BoardOutput(PE, kStart);
        if (start == 0 && start_ != 0) BeginReset();
        if (start == 1 && start_ == 0 && state_ == State::Reset) state_ = State::Waiting;
        start_ = start;
    }

    void BeginReset() {
        state_ = State::Reset;
        const bool faulty = tries_ < BoardParamInt("fault.fpga.faulty_tries", 1L << 30);
        ++tries_;
        lateBy_ = faulty ? BoardParamInt("fault.fpga.status_late_polls", 2) : 2;
        dropAfter_ = faulty ? BoardParamInt("fault.fpga.drop_after_byte", -1) : -1;
        lowReads_ = 0;
        received_ = 0;
        bit_ = 0;
        byte_ = 0;
        if (!FpgaEngineName().empty()) SetFpgaEngineName("");
    }

    void WatchClock() {
        int clock = BoardOutput(PH, kClock);
        bool rising = clock == 1 && clock_ == 0;
        clock_ = clock;
        if (!rising || state_ != State::Receiving) return;
        byte_ |= static_cast<uint8_t>((BoardOutput(PH, kData) == 1) << bit_);
        if (++bit_ < 8) return;
        if (received_ < image_.size()) image_[received_] = byte_;
        ++received_;
        bit_ = 0;
        byte_ = 0;
        if (dropAfter_ >= 0 && received_ > static_cast<size_t>(dropAfter_)) {
            state_ = State::Failed;
            AppendBoardLog("events",
                           "fpga config dropped at byte " + std::to_string(received_ - 1));
        } else if (received_ == kFpgaImageBytes) {
            state_ = State::Configured;
            std::string engine =
                FpgaImageEngine(std::span<const uint8_t>(image_.data(), received_));
            SetFpgaEngineName(engine);
            AppendBoardLog("events", "fpga configured engine=" + engine);
        }
    }

    State state_ = State::Idle;
    int start_ = -1;
    int clock_ = -1;
    long tries_ = 0;
    long lateBy_ = 2;
    long dropAfter_ = -1;
    long lowReads_ = 0;
    size_t received_ = 0;
    int bit_ = 0;
    uint8_t byte_ = 0;
    std::array<uint8_t, kFpgaImageBytes> image_{};
};

FpgaConfigPort port;
SIM_REGISTER(AttachGpio(&port));

}  // namespace
}  // namespace sim
