#include "framework/framework.h"
#include "program.h"

void BootSendByte(uint8_t b) {
    UartSend(b);
}

uint8_t BootRecvByte() {
    int timeout = 0;
    const uint8_t b = UartRecvWait(kRecvPolls, &timeout);
    if (timeout) {
        SendText("UART timeout!!!");
        FailExit(0, 0, 0);
    }
    return b;
}

void Expect(int position, uint8_t value) {
    const uint8_t b = BootRecvByte();
    LcdHex(position, b);
    if (b != value) FailExit(0, 0, 0);
}
