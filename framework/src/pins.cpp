// Logical target pins 0 to 7 on port lines of GPH and GPG.
#include "framework/pins.h"

#include <array>
#include <cstdio>

#include "framework/regs.h"
#include "port_bits.h"

namespace {

struct PinLine {
    uint32_t port;  // the port's CON offset
    int bit;
    uint32_t specialField;  // the CON field value of mode 2
};

constexpr uint32_t kPortHSpecial = 0b10, kPortGSpecial = 0b11;

constexpr std::array<PinLine, 8> kPins{{
    {regs::GPHCON, 5, kPortHSpecial},
    {regs::GPHCON, 4, kPortHSpecial},
    {regs::GPHCON, 6, kPortHSpecial},
    {regs::GPHCON, 7, kPortHSpecial},
    {regs::GPGCON, 6, kPortGSpecial},
    {regs::GPGCON, 5, kPortGSpecial},
    {regs::GPGCON, 7, kPortGSpecial},
    {regs::GPGCON, 2, kPortGSpecial},
}};

}  // namespace

int SetPinMode(unsigned pin, int mode) {
    if (pin >= kPins.size()) return -1;
    const PinLine& p = kPins[pin];
    uint32_t field = 0;
    if (mode == 1) field = 0b01;
    if (mode == 2) field = p.specialField;
    portbits::SetMode(p.port, p.bit, field);
    return 1;
}

void SetPinPullup(unsigned pin, int enable) {
    if (pin >= kPins.size() || !enable) return;
    portbits::Pullup(kPins[pin].port, kPins[pin].bit, true);
}

void SetPin(unsigned pin) {
    if (pin >= kPins.size()) {
        std::printf("SetPin invalid\n");
        return;
    }
    portbits::Level(kPins[pin].port, kPins[pin].bit, 1);
}

void ClrPin(unsigned pin) {
    if (pin >= kPins.size()) {
        std::printf("ClrPin invalid\n");
        return;
    }
    portbits::Level(kPins[pin].port, kPins[pin].bit, 0);
}

int INPIN(unsigned pin) {
    if (pin >= kPins.size()) {
        std::printf("INPIN invalid\n");
        return 0;
    }
    return portbits::High(kPins[pin].port, kPins[pin].bit);
}
