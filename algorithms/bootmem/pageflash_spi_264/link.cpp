// How the program reaches the chip: power-up with the page-size check, the chip select on a
// logical pin, frames, and the two ready waits.
#include "framework/framework.h"
#include "program.h"
#include "spinor.h"
#include "swd_engine.h"

namespace {

constexpr uint8_t kStatusRead = 0xD7;
constexpr int kReady = 0x80, kPageSize256 = 0x01;

// The status read repeated every intervalUs while the chip is busy; still busy at the
// lastRead-th read: FailExit(a, status, c).
void WaitReady(int intervalUs, int lastRead, int32_t a, int16_t c) {
    ChipSelectLow(kChipSelectPin);
    SpiSendByte(kStatusRead);
    for (int read = 1; read <= lastRead; ++read) {
        DelayUs(intervalUs);
        const int status = SpiXferByte(0x00);
        if (status & kReady) break;
        if (read == lastRead) FailExit(a, static_cast<int16_t>(status), c);
    }
    ChipSelectHigh(kChipSelectPin);
}

bool ValidPin(unsigned pin) {
    if (pin <= 7) return true;
    FailExit(0, 0, 0);
    return false;
}

}  // namespace

void ChipSelectHigh(unsigned pin) {
    if (ValidPin(pin)) SetPin(pin);
}

void ChipSelectLow(unsigned pin) {
    if (ValidPin(pin)) ClrPin(pin);
}

void Frame(std::initializer_list<uint8_t> bytes) {
    ChipSelectLow(kChipSelectPin);
    for (uint8_t b : bytes) SpiSendByte(b);
    ChipSelectHigh(kChipSelectPin);
}

void FlashWaitReady() {
    WaitReady(10, 40001, 1, 1);
}

void BlockEraseWaitReady() {
    WaitReady(100, 4001, 0, 0);
}

void TargetPowerOn() {
    SetLevel(0, VppLevel);  // supply 0 stays off
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    NorPinsSetup();
    SetPinMode(kChipSelectPin, 1);
    DelayMs(20);
    NorSpiOpen();
    DelayMs(1);
    GFpgaCtlAddr.Write8(regs::FPGA_CTL_POWERON, 1);
    ChipSelectHigh(kChipSelectPin);
    SetPin(3);
    SetPin(2);
    DelayMs(1);
    PowerSwitch(2, 1);
    DelayMs(1);
    PowerSwitch(1, 1);
    DelayMs(1);
    DelayMs(100);

    ChipSelectLow(kChipSelectPin);
    SpiSendByte(kStatusRead);
    DelayUs(10);
    const int status = SpiXferByte(0x00);
    ChipSelectHigh(kChipSelectPin);
    if (status & kPageSize256) {
        SendText("Page size is 256 byte");
        DelayMs(100);
        FailExit(1, static_cast<int16_t>(status), 1);
    }
}

void TargetPowerOff() {
    SwdEnginePowerOff();
}
