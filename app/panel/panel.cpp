#include "panel.h"

#include <cstdio>

#include "framework/driver.h"
#include "framework/lcd.h"
#include "framework/pins.h"
#include "framework/regs.h"
#include "framework/supply.h"
#include "framework/windows.h"
#include "platform.h"

namespace {

constexpr unsigned long kKeyRead = 1;
constexpr unsigned long kLcdPosition = 2, kLcdChar = 4, kLcdInstruction = 5;
constexpr int kReleasePolls = 40;
constexpr int kSwitchVpp = 5, kSwitchVcc = 4;  // GPDDAT bits
constexpr int kTesterMode = 300;

void SetBit(uint32_t reg, int bit, bool on) {
    uint32_t v = GIObaseAddr.Read32(reg);
    GIObaseAddr.Write32(reg, on ? v | 1u << bit : v & ~(1u << bit));
}

}  // namespace

int GetKey() {
    int key = plat::Ioctl(KeyFd, kKeyRead, 0);
    if (key != kKeyNone && key != 0) {
        for (int i = 0; i < kReleasePolls; ++i) {
            DelayMs(1);
            if (plat::Ioctl(KeyFd, kKeyRead, 0) == kKeyNone) break;
        }
    }
    return key;
}

void LcdClrLine(int position) {
    LcdWrite(position, "                    ", 20);
}

void LcdCmd(int instruction) {
    if (WorkMode == kTesterMode) return;
    SpinWait(10);
    plat::Ioctl(LcdFd, kLcdInstruction, static_cast<unsigned long>(instruction));
}

void LcdPutc(int position, int character) {
    if (WorkMode == kTesterMode) return;
    plat::Ioctl(LcdFd, kLcdPosition, static_cast<unsigned long>(position));
    SpinWait(500);
    plat::Ioctl(LcdFd, kLcdChar, static_cast<unsigned long>(character & 0xFF));
}

int DisLed(int led, int state) {
    if (led < kLedBusy || led > kLedPass) {
        printf("#E:DisLed error type\n");
        return -1;
    }
    if (state != 0 && state != 1) {
        printf("#E:DisLed error value\n");
        return -1;
    }
    SetBit(regs::GPHDAT, led, state == 1);
    return 0;
}

void ResultLed(int result) {
    DisLed(kLedBusy, 0);
    DisLed(kLedFail, result > 0 ? 0 : 1);
    DisLed(kLedPass, result > 0 ? 1 : 0);
}

void VxxOnOff(int channel, int on) {
    switch (channel) {
        case 0:
            SetBit(regs::GPDDAT, kSwitchVpp, on == 1);
            break;
        case 1:
            SetBit(regs::GPDDAT, kSwitchVcc, on == 1);
            break;
        default:
            GFpgaCtlAddr.Write8(regs::FPGA_CTL_SUPPLY2, static_cast<uint8_t>(on));
            break;
    }
}

void SetVxx(int channel, int level) {
    DacWrite(channel, level);
}

void AllVxxOff() {
    for (int channel = 0; channel < 3; ++channel) SetVxx(channel, 0);
    DelayMs(1);
    for (int channel = 0; channel < 3; ++channel) VxxOnOff(channel, 0);
}
