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
        if (c != con[port]) {
            con[port] = c;
            mask[port] = OutputMask(port, c);
        }
        return mask[port];
    }
};
MaskCache outputs;

uint32_t PullupLevels(int port) {
    if (port == PA) return 0;
    return ~Regs()[port * 4 + kUp] & 0xFFFF;
}

uint32_t ResolveDat(int port) {
    uint32_t* r = Regs() + port * 4;
    uint32_t out = outputs.Outputs(port, r[kCon]);
    uint32_t latch = r[kDat];
    uint32_t driveMask = 0, levels = 0;
    for (GpioDevice* d : Devices()) d->DriveInputs(static_cast<Port>(port), driveMask, levels);
    uint32_t inputs = (driveMask & levels) | (~driveMask & PullupLevels(port));
    return (latch & out) | (inputs & ~out);
}

class GpioWindow final : public WindowModel {
  public:
    uint32_t Read(uint32_t off, int width) override {
        uint32_t index = (off >> 2) & 63;
        int shift = static_cast<int>(off & 3) * 8;
        uint32_t value;
        if (index < 32 && (index & 3) == kDat) {
            int port = static_cast<int>(index >> 2);
            value = ResolveDat(port);
            if (GpioTraceMask(port)) TraceGpio(port, value, value);
        } else {
            value = Regs()[index];
        }
        return Narrow(value >> shift, width);
    }

    void Write(uint32_t off, uint32_t v, int width) override {
        uint32_t index = (off >> 2) & 63;
        uint32_t* reg = Regs() + index;
        int shift = static_cast<int>(off & 3) * 8;
        uint32_t mask = (width >= 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1)) << shift;
        bool portReg = index < 32 && (index & 3) != 3;
        int port = static_cast<int>(index >> 2);
        uint32_t traced = portReg ? GpioTraceMask(port) : 0;
        uint32_t before = traced ? ResolveDat(port) : 0;
        *reg = (*reg & ~mask) | ((v << shift) & mask);
        if (!portReg) return;
        for (GpioDevice* d : Devices()) d->OnPortChange(static_cast<Port>(port));
        if (traced) TraceGpio(port, before, ResolveDat(port));
    }

  private:
    static uint32_t Narrow(uint32_t v, int width) {
        return width >= 4 ? v : v & ((1u << (8 * width)) - 1);
    }
};

SIM_REGISTER(RegisterDefaultWindow(0x56000000, [] { return std::make_unique<GpioWindow>(); }));

}  // namespace

void AttachGpio(GpioDevice* device) {
    auto& d = Devices();
    if (std::find(d.begin(), d.end(), device) == d.end()) d.push_back(device);
}

void DetachGpio(GpioDevice* device) {
    auto& d = Devices();
    d.erase(std::remove(d.begin(), d.end(), device), d.end());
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

bool PullupOn(Port port, int bit) {
    return PullupLevels(port) >> bit & 1;
}

}  // namespace sim
