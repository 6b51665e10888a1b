#include <span>

#include "framework/framework.h"
#include "loader_images.h"
#include "program.h"

namespace {

constexpr unsigned kRxPin = 0, kTxPin = 1, kSwdioIn = 2, kSwdioOut = 3, kSwclk = 4, kDrive = 6;
constexpr int kRomBaud = 9600, kLoaderBaud = 312500;
constexpr uint8_t kRomAnswer = 0x5D, kRomAck = 0x01, kLoaderReady = 0x5A;

std::span<const uint8_t> ChosenLoader() {
    if (ConfigBlock[0] != 0) return RamLoaderA;
    return RamLoaderB;
}

}  // namespace

void InitUartPins() {
    SetPinMode(kRxPin, 2);
    SetPinMode(kTxPin, 2);
    SetPinMode(kSwdioIn, 0);
    for (unsigned pin : {kSwdioOut, kSwclk, kDrive}) SetPinMode(pin, 1);
}

void TargetPowerOn() {
    InitUartPins();
    DelayMs(10);
    SetFpgaByte4(1);
    DelayMs(10);
    if (UartSet(8, 1, 'N', 0, kRomBaud) < 0) {
        LcdText(84, "UART error!");
        FailExit(0, 0, 0);
    }
    UartRxReg();  // a stale byte
    SetLevel(1, VccLevel);
    PowerSwitch(1, 1);
    SetLevel(2, Vcc2Level);
    PowerSwitch(2, 1);
    DelayMs(10);
    MaskTargetInterrupts();
    BootSendByte(0x00);
    BootSendByte(0x6C);
    const uint8_t answer = BootRecvByte();
    LcdHex(92, answer);
    if (answer != kRomAnswer) {
        SendText("Communication error1!");
        FailExit(0, 0, 0);
    }
    const std::span<const uint8_t> loader = ChosenLoader();
    for (int shift = 0; shift < 32; shift += 8) BootSendByte(uint8_t(loader.size() >> shift));
    Expect(94, kRomAck);
    for (uint8_t b : loader) BootSendByte(b);
    Expect(96, kRomAck);
    UartSet(8, 1, 'N', 0, kLoaderBaud);
    Expect(98, kLoaderReady);
    UnmaskTargetInterrupts();
}

void TargetPowerOff() {
    DelayUs(200);
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(1, 0);
    DelayMs(10);
    DelayMs(Param.OpDelay * 10);
}
