#include "pin_target.h"

#include <set>

namespace sim {
namespace {

// One device for all pin targets, attached once: it makes the socket's target when the
// board names a pin target (it never attaches another device while the ports are walked).
class PinTargetHub final : public GpioDevice {
  public:
    std::set<std::string> models;

    void OnPortChange(Port port) override {
        if (PinTarget* t = Target()) t->OnPortChange(port);
    }
    void DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (PinTarget* t = Target()) t->DriveInputs(port, driveMask, levels);
    }

  private:
    PinTarget* Target() {
        if (!resolved_) {
            resolved_ = true;
            if (models.count(BoardParam("target")))
                target_ = dynamic_cast<PinTarget*>(SocketTarget());
        }
        return target_;
    }

    bool resolved_ = false;
    PinTarget* target_ = nullptr;
};

PinTargetHub& Hub() {
    static PinTargetHub hub;
    return hub;
}

}  // namespace

void RegisterPinTarget(const std::string& model) {
    Hub().models.insert(model);
    AttachGpio(&Hub());
}

}  // namespace sim
