// Power-up into the boot ROM (mode entry, rate set, reset command) and the two power-offs.
#include <array>

#include "framework/framework.h"
#include "program.h"
#include "uart1w.h"

int Connected = 0;

namespace {
constexpr unsigned kRxPin = 0, kTxPin = 1, kResetPin = 2;
constexpr uint8_t kEntryByte = 0x3A, kVoltage33 = 0x21;
constexpr int kBootRate = 115200;
}  // namespace

CodeFlash CodeFlashOf() {
    const uint32_t end =
        uint32_t{ParamBytes[0]} << 16 | uint32_t{ParamBytes[1]} << 8 | ParamBytes[2];
    return {end, end + 1, (end + 1) / kBlock};
}

void TargetPowerOn() {
    Connected = 0;
    UartLinkReset();
    SetFpgaByte4(0);
    InitUartPins(kBootRomLink);
    SetPinMode(kDirectionPin, 1);
    SetPin(kDirectionPin);
    ClrPin(kTxPin);
    ClrPin(kResetPin);
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 1);
    DelayMs(10);
    // The reset rises while the transmit line is held low: the chip enters its boot ROM.
    SetPin(kResetPin);
    DelayMs(10);
    SetPin(kTxPin);
    DelayMs(20);
    SetPinMode(kRxPin, 2);
    SetPinMode(kTxPin, 2);
    UartSet(8, 1, 'N', 0, kBootRate);
    UartRxReg();  // a stale byte

    Variant.sendByte(kEntryByte);
    SendCommand({0x9A, Variant.speedByte, kVoltage33});
    std::array<uint8_t, 7> reply;  // STX, LEN, ST1, two data bytes, SUM, ETX
    for (uint8_t& b : reply) b = Recv();
    if (reply[2] != kAck) FailExit(0, 0, 0);
    if (Variant.rateAfterSpeed) UartSet(8, 1, 'N', 0, Variant.rateAfterSpeed);
    DelayUs(200);
    SendCommand({0x00});
    if (RecvStatus() != kAck) FailExit(0, 0, 0);
    Connected = Variant.keepsConnection ? 1 : 0;
}

// The chip is unpowered afterwards, so the connection is gone with it: a later ReadId or
// Security of the same run connects again.
void TargetPowerOffSupply() {
    DelayUs(200);
    ClrPin(kResetPin);
    ClrPin(kTxPin);
    PowerSwitch(1, 0);
    DelayMs(5);
    Connected = 0;
}

void TargetPowerOffReset() {
    ClrPin(kResetPin);
    DelayMs(10);
}
