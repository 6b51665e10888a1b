#include "external_inputs.h"

#include <time.h>

#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

constexpr uint32_t kAteLines = 0xFF00;
constexpr uint32_t kSocketLine = 1u << 3;
constexpr uint32_t kStartLine = 1u << 15;

uint64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

class ExternalLines final : public GpioDevice {
  public:
    void DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != PD) return;
        // Mapped on the first read: the sandbox of a board process does not change.
        if (!in_) {
            in_ = &InputsAt(Root());
            firstReadNs_ = MonotonicNs();
            seen_ = __atomic_load_n(&in_->pulseSeq, __ATOMIC_ACQUIRE);
        }
        driveMask |= kAteLines | kSocketLine;
        const uint32_t high =
            (in_->ateByte & 0xFF) << 8 | (in_->socket ? kSocketLine : 0) | PulseLines();
        levels = (levels & ~(kAteLines | kSocketLine)) | (high & (kAteLines | kSocketLine));
    }
    uint32_t Ports() const override { return 1u << PD; }

  private:
    uint32_t PulseLines() {
        const uint32_t seq = __atomic_load_n(&in_->pulseSeq, __ATOMIC_ACQUIRE);
        if (seq != seen_) {
            seen_ = seq;
            length_ = in_->pulsePostedNs >= firstReadNs_ ? uint64_t(in_->pulseUs) * 1000 : 0;
            lines_ = in_->pulseLines;
            start_ = NowNs();
        }
        return length_ != 0 && NowNs() - start_ < length_ ? lines_ : 0;
    }

    ExternalInputs* in_ = nullptr;
    uint64_t firstReadNs_ = 0;
    uint32_t seen_ = 0;
    uint32_t lines_ = 0;
    uint64_t start_ = 0, length_ = 0;
};

ExternalLines lines;
SIM_REGISTER(AttachGpio(&lines));

void Pulse(const std::string& root, uint32_t gpdLines, int ms) {
    ExternalInputs& in = InputsAt(root);
    in.pulseLines = gpdLines;
    in.pulseUs = ms > 0 ? uint32_t(ms) * 1000 : 0;
    in.pulsePostedNs = MonotonicNs();
    __atomic_add_fetch(&in.pulseSeq, 1, __ATOMIC_RELEASE);
}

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

void SetSocket(const std::string& root, bool device) {
    InputsAt(root).socket = device ? 1 : 0;
}

void SetAteNumber(const std::string& root, int number) {
    ExternalInputs& in = InputsAt(root);
    in.ateByte = (in.ateByte & ~0x3Fu) | (uint32_t(number) & 0x3F);
}

void SetAteStart(const std::string& root, bool high) {
    ExternalInputs& in = InputsAt(root);
    in.ateByte = high ? in.ateByte | 0x80 : in.ateByte & ~0x80u;
}

void PulseSocket(const std::string& root, int ms) {
    Pulse(root, kSocketLine, ms);
}

void PulseStart(const std::string& root, int ms) {
    Pulse(root, kStartLine, ms);
}

}  // namespace sim
