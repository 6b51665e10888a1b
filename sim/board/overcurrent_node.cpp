// "/dev/Irq19", the over-current detector. The board description can make the target draw too
// much: "fault.overcurrent.after_us = N" trips the detector N microseconds of virtual time
// after VCC was switched on (in the process that switched it). The driver then signals the
// descriptor's owner (F_SETOWN) with SIGIO when O_ASYNC is set, as the kernel does.
// Control code 1 reads the status (1 tripped, 0 not), 3 acknowledges.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <limits>

#include "sandbox.h"
#include "supply_model.h"

namespace sim {
namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr int kCodeStatus = 1, kCodeAck = 3;

class OverCurrentDetector;
OverCurrentDetector* Active = nullptr;  // the open node of this process

class OverCurrentDetector final : public NodeModel, public GpioDevice {
  public:
    OverCurrentDetector() {
        long after = BoardParamInt("fault.overcurrent.after_us", -1);
        tripAfterNs_ = after < 0 ? kNever : static_cast<uint64_t>(after) * 1000;
        if (SupplyState(1).on) vccOnAt_ = NowNs();
        Active = this;
        AttachGpio(this);
    }
    ~OverCurrentDetector() override {
        DetachGpio(this);
        if (Active == this) Active = nullptr;
    }

    ssize_t Read(void*, size_t) override { return 0; }
    ssize_t Write(const void*, size_t count) override { return static_cast<ssize_t>(count); }

    int Ioctl(unsigned long code, unsigned long) override {
        if (code == kCodeStatus) return tripped_ ? 1 : 0;
        if (code == kCodeAck) {
            tripped_ = false;
            return 0;
        }
        return -1;
    }

    int Fcntl(int cmd, long arg) override {
        switch (cmd) {
            case F_GETFL:
                return flags_;
            case F_SETFL:
                flags_ = static_cast<int>(arg);
                return 0;
            case F_SETOWN:
                owner_ = static_cast<pid_t>(arg);
                return 0;
            case F_GETOWN:
                return owner_;
            default:
                return 0;
        }
    }

    void OnVcc(bool on) {
        if (on && vccOnAt_ == kNever) vccOnAt_ = NowNs();
        if (!on) vccOnAt_ = kNever;
    }

    // The check runs on the program's port accesses, which a powered handler keeps making.
    void OnPortChange(Port) override { Check(); }
    void DriveInputs(Port, uint32_t&, uint32_t&) override { Check(); }

  private:
    void Check() {
        if (fired_ || tripAfterNs_ == kNever || vccOnAt_ == kNever) return;
        if (NowNs() - vccOnAt_ < tripAfterNs_) return;
        fired_ = true;
        tripped_ = true;
        AppendBoardLog("events", "overcurrent");
        if ((flags_ & O_ASYNC) && owner_ > 0) kill(owner_, SIGIO);
    }

    uint64_t tripAfterNs_ = kNever;
    uint64_t vccOnAt_ = kNever;
    bool fired_ = false;
    bool tripped_ = false;
    int flags_ = O_RDWR;
    pid_t owner_ = 0;
};

SIM_REGISTER(RegisterNode("/dev/Irq19", [] { return std::make_unique<OverCurrentDetector>(); }));
SIM_REGISTER(ObserveSupply([](int channel, const Supply& state) {
    if (channel == 1 && Active) Active->OnVcc(state.on);
}));

}  // namespace
}  // namespace sim
