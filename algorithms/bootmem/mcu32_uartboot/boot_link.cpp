#include <numeric>

#include "framework/framework.h"
#include "program.h"

void BootSendByte(uint8_t byte) {
    int timeout = 0;
    UartSendWait(byte, kBootPolls, &timeout);
    if (timeout) FailExit(0, 0, 0);
}

void BootSendFrame(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) BootSendByte(b);
    BootSendByte(static_cast<uint8_t>(-std::accumulate(bytes.begin(), bytes.end(), 0u)));
}

void BootSendFrame(std::initializer_list<uint8_t> bytes) {
    BootSendFrame(std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

bool BootRecv(uint8_t& byte, int budget) {
    int timeout = 0;
    byte = UartRecvWait(budget, &timeout);
    return timeout == 0;
}

uint8_t BootRecvOr(int32_t a, int16_t b, int16_t c) {
    uint8_t byte;
    if (!BootRecv(byte)) FailExit(a, b, c);
    return byte;
}
