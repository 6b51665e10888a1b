#include <cstdarg>
#include <cstdio>

#include "framework/engines/uartboot.h"
#include "framework/framework.h"
#include "program.h"

namespace {
// Target pins: 0 and 1 UART1 receive and transmit, 4 reset, 2 and 7 the boot-mode straps.
constexpr unsigned kRxPin = 0, kTxPin = 1, kModePin = 2, kAuxPin = 3, kResetPin = 4, kStrapPin = 7;
}  // namespace

void ShowMsg(const char* format, ...) {
    char text[81];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SendText(text);
    DelayMs(50);
}

void TargetPowerOn() {
    const int rate = BootRate();
    ClrPin(kResetPin);
    SetLevel(2, Vcc2Level);
    PowerSwitch(2, 1);
    SetFpgaByte4(1);
    SetPinMode(kRxPin, 2);
    SetPinMode(kTxPin, 2);
    for (unsigned pin : {kResetPin, kModePin, kStrapPin, kAuxPin}) SetPinMode(pin, 1);
    GBankAddr.Write8(engine::uartboot::SETUP, 1);
    ClrPin(kResetPin);
    ClrPin(kModePin);
    SetPin(kStrapPin);
    SetLevel(1, VccLevel);
    SetLevel(0, VccLevel);
    PowerSwitch(1, 1);
    PowerSwitch(0, 1);
    DelayMs(50);
    ShowMsg("baudrate = %d", rate);
    if (UartSet(8, 1, 'N', 0, 9600) < 0) SendText("Uart Open error\n");
    UartRxReg();  // a stale byte
    SetPin(kResetPin);
    DelayMs(420);
}

void TargetPowerOff() {
    ClrPin(kResetPin);
    for (int channel = 0; channel < 3; ++channel) SetLevel(channel, 0);
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 0);
    DelayMs(100);
}
