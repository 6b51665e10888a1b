// The single-wire UART layer: the target's one UART line is shared by UART1's receive and
// transmit pins through the board's adapter, whose direction target line 6 sets (high while the
// board sends). The pin set-up, the byte send that raises the direction line around the byte,
// and the byte receive with a time-out.
#pragma once

#include <array>
#include <cstdint>

struct PinModeStep {
    unsigned pin;
    int mode;
};

// What differs between the chips' own boot ROM and a downloaded RAM loader on this link.
struct Uart1wLink {
    // InitUartPins, in this order.
    std::array<PinModeStep, 4> pinSetup;
    // UartRecvByteTo: the poll budget, and FailExit(timeoutA, the byte, timeoutC) on time-out.
    int recvPolls;
    int32_t timeoutA;
    int16_t timeoutC;
};

// The boot ROM's link: receive and transmit in the UART function, then transmit (line 1) as an
// output for the boot-mode entry and line 2 (reset) as an output.
constexpr Uart1wLink kBootRomLink{
    .pinSetup = {{{0, 2}, {1, 2}, {1, 1}, {2, 1}}},
    .recvPolls = 50000000,
    .timeoutA = 1,
    .timeoutC = 0,
};
// The RAM loader's link: the same UART pins, then lines 3 and 2 as outputs (line 1 stays in
// the UART function).
constexpr Uart1wLink kRamLoaderLink{
    .pinSetup = {{{0, 2}, {1, 2}, {3, 1}, {2, 1}}},
    .recvPolls = 5000000,
    .timeoutA = 1,
    .timeoutC = 0xCC,
};

constexpr unsigned kDirectionPin = 6;

void InitUartPins(const Uart1wLink& link);
// Line 6 high, the byte, line 6 low.
void UartSendByte1w(uint8_t byte);
// The next byte; none within the link's budget sends "Communication error!" and fails with the
// link's triple (the stale byte in the middle).
// Once a receive ran out and its FailExit returned (the AUTO blank-check retry), the later ones
// return 0 at once until UartLinkReset: a silent chip costs one budget, not one a byte.
uint8_t UartRecvByteTo(const Uart1wLink& link);
// At each power-up: receives wait again.
void UartLinkReset();
// "Synchronous Failed !", then FailExit(a, b, c).
void SyncFailed(int32_t a, int16_t b, int16_t c);
