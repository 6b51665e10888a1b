// The GPIO window (S3C24xx layout): CON, DAT and UP of ports A to H, the misc and external
// interrupt registers as plain registers. All registers live in the shared board state.
//
// A DAT read gives the output latch for output lines; for the other lines (inputs and special
// functions) the level the attached devices drive, else 1 where the pull-up is on (an UP bit
// of 0 switches it on, as on the SoC), else 0. Port A has no pull-ups and reads its latch.
#include <algorithm>
#include <vector>

#include "board_state.h"
#include "registry.h"
#include "sim.h"
#include "trace.h"

namespace sim {
namespace {

constexpr int kCon = 0, kDat = 1, kUp = 2;

std::vector<GpioDevice*>& Devices() {
    static std::vector<GpioDevice*> devices;
    return devices;
}
// Bumped when a device is attached or detached.
uint32_t generation = 0;

uint32_t* Regs() {
    static uint32_t* regs = State().gpio;
    return regs;
}

// Bits of lines configured as outputs.
uint32_t OutputMask(int port, uint32_t con) {
    if (port == PA) return ~con & 0x7FFFFF;  // 0 output, 1 function
    uint32_t mask = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (((con >> (2 * bit)) & 3) == 1) mask |= 1u << bit;
    return mask;
}

// The output masks of the last CON values seen (another process may change CON at any time).
struct MaskCache {
    uint32_t con[kPortCount];
    uint32_t mask[kPortCount];
    MaskCache() {
        for (int p = 0; p < kPortCount; ++p) {
            con[p] = 0;
            mask[p] = OutputMask(p, 0);
        }
    }
    uint32_t Outputs(int port, uint32_t c) {
        if (c != con[port]) [[unlikely]] {
            con[port] = c;
            mask[port] = OutputMask(port, c);
        }
        return mask[port];
    }
};
MaskCache outputs;

uint32_t PullupLevels(const uint32_t* portRegs, int port) {
    return port == PA ? 0 : ~portRegs[kUp] & 0xFFFF;
}

uint32_t ResolveDat(const uint32_t* regs, const std::vector<GpioDevice*>& devices, int port) {
    const uint32_t* r = regs + port * 4;
    uint32_t out = outputs.Outputs(port, r[kCon]);
    uint32_t inputs = PullupLevels(r, port);
    if (!devices.empty()) {
        uint32_t driveMask = 0, levels = 0;
        for (GpioDevice* d : devices) d->DriveInputs(static_cast<Port>(port), driveMask, levels);
        inputs = (driveMask & levels) | (~driveMask & inputs);
    }
    return (r[kDat] & out) | (inputs & ~out);
}

class GpioWindow final : public WindowModel {
  public:
    GpioWindow() {
        for (int p = 0; p < kPortCount; ++p) traced_[p] = GpioTraceMask(p);
    }

    uint32_t Read(uint32_t off, int width) override {
        uint32_t index = (off >> 2) & 63;
        uint32_t value;
        if (index < 32 && (index & 3) == kDat) {
            int port = static_cast<int>(index >> 2);
            value = ResolveDat(regs_, Watching(port), port);
            if (traced_[port]) [[unlikely]]
                TraceGpio(port, value, value);
        } else {
            value = regs_[index];
        }
        value >>= (off & 3) * 8;
        return width >= 4 ? value : value & ((1u << (8 * width)) - 1);
    }

    void Write(uint32_t off, uint32_t v, int width) override {
        uint32_t index = (off >> 2) & 63;
        uint32_t* reg = regs_ + index;
        if (width >= 4 && (off & 3) == 0) [[likely]] {
            if (index >= 32 || (index & 3) == 3) {
                *reg = v;
                return;
            }
            int port = static_cast<int>(index >> 2);
            if (traced_[port]) [[unlikely]] {
                uint32_t before = ResolveDat(regs_, Watching(port), port);
                *reg = v;
                Changed(port);
                TraceGpio(port, before, ResolveDat(regs_, Watching(port), port));
                return;
            }
            *reg = v;
            Changed(port);
            return;
        }
        // Byte and half-word accesses: merge into the register, then as a full write.
        uint32_t shift = (off & 3) * 8;
        uint32_t mask = (width >= 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1)) << shift;
        Write(index * 4, (*reg & ~mask) | ((v << shift) & mask), 4);
    }

  private:
    void Changed(int port) {
        for (GpioDevice* d : Watching(port)) d->OnPortChange(static_cast<Port>(port));
    }
    // The devices whose Ports() name the port, sorted out again after an attach or detach.
    const std::vector<GpioDevice*>& Watching(int port) {
        if (seen_ != generation) [[unlikely]] {
            seen_ = generation;
            for (int p = 0; p < kPortCount; ++p) {
                byPort_[p].clear();
                for (GpioDevice* d : devices_)
                    if (d->Ports() >> p & 1) byPort_[p].push_back(d);
            }
        }
        return byPort_[port];
    }

    uint32_t* regs_ = Regs();
    std::vector<GpioDevice*>& devices_ = Devices();
    std::vector<GpioDevice*> byPort_[kPortCount];
    uint32_t seen_ = ~0u;
    uint32_t traced_[kPortCount];
};

SIM_REGISTER(RegisterDefaultWindow(0x56000000, [] { return std::make_unique<GpioWindow>(); }));

}  // namespace

void AttachGpio(GpioDevice* device) {
    auto& d = Devices();
    if (std::find(d.begin(), d.end(), device) == d.end()) d.push_back(device);
    ++generation;
}

void DetachGpio(GpioDevice* device) {
    auto& d = Devices();
    d.erase(std::remove(d.begin(), d.end(), device), d.end());
    ++generation;
}

int PinFunction(Port port, int bit) {
    uint32_t con = Regs()[port * 4 + kCon];
    return port == PA ? (con >> bit & 1) : ((con >> (2 * bit)) & 3);
}

int BoardOutput(Port port, int bit) {
    uint32_t out = outputs.Outputs(port, Regs()[port * 4 + kCon]);
    if (!(out >> bit & 1)) return -1;
    return Regs()[port * 4 + kDat] >> bit & 1;
}

void BoardOutputs(Port port, uint32_t& driven, uint32_t& levels) {
    const uint32_t* r = Regs() + port * 4;
    driven = outputs.Outputs(port, r[kCon]);
    levels = r[kDat] & driven;
}

bool PullupOn(Port port, int bit) {
    return PullupLevels(Regs() + port * 4, port) >> bit & 1;
}

std::optional<GpioLine> GpioLineNamed(std::string_view name) {
    if (name.size() < 4 || name.size() > 5 || name.substr(0, 2) != "GP" || name[2] < 'A' ||
        name[2] > 'H')
        return std::nullopt;
    int bit = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9') return std::nullopt;
        bit = bit * 10 + (c - '0');
    }
    if (bit > 31) return std::nullopt;
    return GpioLine{static_cast<Port>(name[2] - 'A'), bit};
}

}  // namespace sim
