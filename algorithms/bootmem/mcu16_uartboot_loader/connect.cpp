// Power-up and synchronisation with the boot ROM, the loader's download and hand-over, and the
// power-off that ends the connection.
#include <array>

#include "framework/framework.h"
#include "program.h"
#include "uart1w.h"

int Connected = 0;
uint8_t SyncAnswer = 0;

namespace {

constexpr unsigned kModePin = 2;  // held low from before power-up: the chip starts its boot ROM
constexpr uint8_t kSync = 0x18, kSynced = 0x11, kRomAck = 0x01, kRate = 0x40, kReady = 0xE8;
constexpr int kRomRate = 4800, kLoaderRate = 38400, kSyncPolls = 500000;

}  // namespace

void SendByte(uint8_t byte) {
    UartSendByte1w(byte);
}

uint8_t Recv() {
    return UartRecvByteTo(kRamLoaderLink);
}

void Ack(uint8_t expected) {
    const uint8_t byte = Recv();
    if (byte != expected) SyncFailed(byte, 0, 0);
}

void TargetPowerOn() {
    Connected = 0;
    UartLinkReset();
    SetFpgaByte4(1);
    InitUartPins(kRamLoaderLink);
    SetPinMode(kDirectionPin, 1);
    SetPin(kDirectionPin);
    ClrPin(kModePin);
    UartSet(8, 1, 'N', 0, kRomRate);
    UartRxReg();  // a stale byte
    DelayMs(1);
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 1);
    DelayMs(100);
    SendByte(kSync);
    int timeout = 0;
    SyncAnswer = UartRecvWait(kSyncPolls, &timeout);  // a time-out leaves the byte held before
    if (SyncAnswer != kSynced) {
        SyncFailed(7, 7, SyncAnswer);
        return;
    }
    Connected = 1;
}

bool LoaderDownload() {
    const std::array<uint8_t, 5> header{
        static_cast<uint8_t>(kLoaderAddress >> 16), static_cast<uint8_t>(kLoaderAddress >> 8),
        static_cast<uint8_t>(kLoaderAddress), static_cast<uint8_t>(kLoaderSize >> 8),
        static_cast<uint8_t>(kLoaderSize)};
    unsigned sum = 0;
    for (uint8_t b : header) {
        SendByte(b);
        sum += b;
    }
    for (uint8_t b : TargetLoader) {
        SendByte(b);
        sum += b;
    }
    SendByte(static_cast<uint8_t>(sum));
    if (const uint8_t answer = Recv(); answer != kRomAck) {
        SyncFailed(0, 0, answer);
        return false;
    }
    SendByte(kSync);
    if (const uint8_t answer = Recv(); answer != kSynced) {
        SyncFailed(7, 7, answer);
        return false;
    }
    for (uint8_t b : {kRate, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0}}) SendByte(b);
    if (const uint8_t answer = Recv(); answer != '1') {
        SyncFailed(7, 7, answer);
        return false;
    }
    UartSet(8, 1, 'N', 0, kLoaderRate);
    UartRxReg();
    DelayMs(200);
    SendByte(kReady);
    if (const uint8_t answer = Recv(); answer != '1') {
        SyncFailed(1, 0, answer);
        return false;
    }
    return true;
}

void TargetPowerOff() {
    DelayUs(200);
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 0);
    DelayMs(1000);
    Connected = 0;
}

bool Connect() {
    if (Connected) return true;
    TargetPowerOn();
    // A download that failed (its FailExit returns in the AUTO blank-check retry) leaves no
    // loader to talk to: the next handler connects again.
    if (Connected && !LoaderDownload()) Connected = 0;
    return Connected != 0;
}
