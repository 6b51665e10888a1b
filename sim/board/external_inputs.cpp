#include "external_inputs.h"

#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

constexpr uint32_t kAteLines = 0xFF00;
constexpr uint32_t kSocketLine = 1u << 3;

class ExternalLines final : public GpioDevice {
  public:
    void DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != PD) return;
        // Mapped on the first read: the sandbox of a board process does not change.
        if (!in_) in_ = &InputsAt(Root());
        driveMask |= kAteLines | kSocketLine;
        levels = (levels & ~(kAteLines | kSocketLine)) | (in_->ateByte & 0xFF) << 8 |
                 (in_->socket ? kSocketLine : 0);
    }
    uint32_t Ports() const override { return 1u << PD; }

  private:
    const ExternalInputs* in_ = nullptr;
};

ExternalLines lines;
SIM_REGISTER(AttachGpio(&lines));

}  // namespace

ExternalInputs& InputsAt(const std::string& root) {
    static std::string mappedRoot;
    static ExternalInputs* inputs = nullptr;
    if (!inputs || mappedRoot != root) {
        auto bytes = MapFileShared(BoardDir(root) + "/inputs", sizeof(ExternalInputs), 0);
        inputs = reinterpret_cast<ExternalInputs*>(bytes.data());
        mappedRoot = root;
    }
    return *inputs;
}

}  // namespace sim
