#include "uart1w.h"

#include "framework/framework.h"

void InitUartPins(const Uart1wLink& link) {
    for (const PinModeStep& step : link.pinSetup) SetPinMode(step.pin, step.mode);
}

void UartSendByte1w(uint8_t byte) {
    SetPin(kDirectionPin);
    UartSend(byte);
    ClrPin(kDirectionPin);
}

namespace {
bool linkTimedOut = false;
}  // namespace

void UartLinkReset() {
    linkTimedOut = false;
}

uint8_t UartRecvByteTo(const Uart1wLink& link) {
    if (linkTimedOut) return 0;
    int timeout = 0;
    const uint8_t byte = UartRecvWait(link.recvPolls, &timeout);
    if (timeout) {
        SendText("Communication error!");
        FailExit(link.timeoutA, byte, link.timeoutC);
        linkTimedOut = true;
    }
    return byte;
}

void SyncFailed(int32_t a, int16_t b, int16_t c) {
    SendText("Synchronous Failed !");
    FailExit(a, b, c);
}
