// Logical target pins 0 to 7 on port lines of GPH and GPG.
#include "framework/pins.h"

#include <array>
#include <cstdio>

#include "framework/regs.h"
#include "framework/windows.h"

namespace {

struct PinLine {
    uint32_t con, dat, up;
    int bit;
    uint32_t specialField;  // the CON field value of mode 2
};

constexpr uint32_t kPortHSpecial = 0b10, kPortGSpecial = 0b11;

constexpr std::array<PinLine, 8> kPins{{
    {regs::GPHCON, regs::GPHDAT, regs::GPHUP, 5, kPortHSpecial},
    {regs::GPHCON, regs::GPHDAT, regs::GPHUP, 4, kPortHSpecial},
    {regs::GPHCON, regs::GPHDAT, regs::GPHUP, 6, kPortHSpecial},
    {regs::GPHCON, regs::GPHDAT, regs::GPHUP, 7, kPortHSpecial},
    {regs::GPGCON, regs::GPGDAT, regs::GPGUP, 6, kPortGSpecial},
    {regs::GPGCON, regs::GPGDAT, regs::GPGUP, 5, kPortGSpecial},
    {regs::GPGCON, regs::GPGDAT, regs::GPGUP, 7, kPortGSpecial},
    {regs::GPGCON, regs::GPGDAT, regs::GPGUP, 2, kPortGSpecial},
}};

}  // namespace

int SetPinMode(unsigned pin, int mode) {
    if (pin >= kPins.size()) return -1;
    const PinLine& p = kPins[pin];
    uint32_t field = 0;
    if (mode == 1) field = 0b01;
    if (mode == 2) field = p.specialField;
    const int shift = 2 * p.bit;
    uint32_t con = GIObaseAddr.Read32(p.con);
    con = (con & ~(0b11u << shift)) | (field << shift);
    GIObaseAddr.Write32(p.con, con);
    return 1;
}

void SetPinPullup(unsigned pin, int enable) {
    if (pin >= kPins.size() || !enable) return;
    const PinLine& p = kPins[pin];
    // A cleared bit switches the pull-up on.
    GIObaseAddr.Write32(p.up, GIObaseAddr.Read32(p.up) & ~(1u << p.bit));
}

void SetPin(unsigned pin) {
    if (pin >= kPins.size()) {
        std::printf("SetPin invalid\n");
        return;
    }
    const PinLine& p = kPins[pin];
    GIObaseAddr.Write32(p.dat, GIObaseAddr.Read32(p.dat) | (1u << p.bit));
}

void ClrPin(unsigned pin) {
    if (pin >= kPins.size()) {
        std::printf("ClrPin invalid\n");
        return;
    }
    const PinLine& p = kPins[pin];
    GIObaseAddr.Write32(p.dat, GIObaseAddr.Read32(p.dat) & ~(1u << p.bit));
}

int INPIN(unsigned pin) {
    if (pin >= kPins.size()) {
        std::printf("INPIN invalid\n");
        return 0;
    }
    const PinLine& p = kPins[pin];
    return (GIObaseAddr.Read32(p.dat) >> p.bit) & 1;
}
