// The supply DAC and switches. The DAC takes a 16-bit word MSB first while its frame line GPB2
// is low, each bit on the falling edge of GPB1: bits 15-14 the channel, bit 13 set, bits 11-4
// the code. The volts follow the code, 0.1 V a level step, each channel capped.
#include "supply_model.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sandbox.h"

namespace sim {
namespace {

constexpr int kDacData = 0, kDacClock = 1, kDacFrame = 2;
constexpr int kSwitchVpp = 5, kSwitchVcc = 4;
constexpr uint32_t kCtlSupply2 = 8;
constexpr double kVoltsPerLevel = 0.1;

std::vector<SupplyObserver>& Observers() {
    static std::vector<SupplyObserver> observers;
    return observers;
}

// One line per change in "$ROOT/.board/supplies", so tests and people can follow the order.
void Publish(int channel, const Supply& state) {
    SetSupplyState(channel, state);
    char line[64];
    snprintf(line, sizeof line, "ch%d %s code=%d %.1fV", channel, state.on ? "on" : "off",
             state.code, state.volts);
    AppendBoardLog("supplies", line);
    for (auto& observer : Observers()) observer(channel, state);
}

void SetSwitch(int channel, bool on) {
    Supply s = SupplyState(channel);
    if (s.on == on) return;
    s.on = on;
    Publish(channel, s);
}

void SetCode(int channel, int code) {
    Supply s = SupplyState(channel);
    s.code = code;
    s.volts = SupplyVolts(channel, code, BoardHwVersion());
    Publish(channel, s);
}

class SupplyHardware final : public GpioDevice {
  public:
    void OnPortChange(Port port) override {
        if (port == PB) ClockDac();
        if (port == PD) {
            SetSwitch(0, BoardOutput(PD, kSwitchVpp) == 1);
            SetSwitch(1, BoardOutput(PD, kSwitchVcc) == 1);
        }
    }
    uint32_t Ports() const override { return 1u << PB | 1u << PD; }

  private:
    void ClockDac() {
        int frame = BoardOutput(PB, kDacFrame);
        int clock = BoardOutput(PB, kDacClock);
        if (frame == 0 && frame_ != 0) {
            bits_ = 0;
            word_ = 0;
        } else if (frame == 0 && clock == 0 && clock_ == 1 && bits_ < 16) {
            word_ = static_cast<uint16_t>(word_ << 1 | (BoardOutput(PB, kDacData) == 1));
            ++bits_;
        } else if (frame == 1 && frame_ == 0 && bits_ == 16) {
            SetCode(word_ >> 14, word_ >> 4 & 0xFF);
        }
        frame_ = frame;
        clock_ = clock;
    }

    int frame_ = -1;
    int clock_ = -1;
    int bits_ = 0;
    uint16_t word_ = 0;
};

SupplyHardware hardware;

SIM_REGISTER(AttachGpio(&hardware));
SIM_REGISTER(ObserveFpgaCtl([](uint32_t off, uint8_t value) {
    if (off == kCtlSupply2) SetSwitch(2, value != 0);
}));

}  // namespace

int BoardHwVersion() {
    return static_cast<int>(BoardParamInt("board.hwversion", 1));
}

double SupplyVolts(int channel, int code, int hwVersion) {
    int level = 0;
    switch (channel) {
        case 0:
            level = std::clamp(code - 5, 0, 181);
            break;  // level 180 is code 185
        case 1:
            level = std::clamp(code - 6, 0, 120);
            break;
        case 2:
            level = code - 6;
            if (hwVersion == 1 || hwVersion == 2) level /= 5;
            level = std::clamp(level, 0, 50);
            break;
        default:
            level = 0;
            break;
    }
    return level * kVoltsPerLevel;
}

void ObserveSupply(SupplyObserver observer) {
    Observers().push_back(std::move(observer));
}

}  // namespace sim
