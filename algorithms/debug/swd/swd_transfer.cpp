// Line-level operations and the four DP/AP transfers.
#include "framework/engines/swd.h"
#include "framework/framework.h"
#include "swd_engine.h"

uint32_t SelectCache = 0;
int SwdLinkFailed = 0;

namespace {
enum Ack : uint32_t { kAckOk = 1, kAckWait = 2, kAckFault = 4 };

inline void Drive(int on) {
    GBankAddr.Write8(engine::swd::SWDIO_DRIVE, static_cast<uint8_t>(on));
}
inline void Out(uint32_t bit) {
    GBankAddr.Write8(engine::swd::SWDIO_OUT, static_cast<uint8_t>(bit & 1));
}
inline uint32_t In() {
    return GBankAddr.Read8(engine::swd::SWDIO_IN) & 1;
}

void SendRequest(bool ap, bool read, uint32_t addr) {
    const uint32_t a2 = (addr >> 2) & 1, a3 = (addr >> 3) & 1;
    const uint32_t parity = ((ap ? 1 : 0) ^ (read ? 1 : 0) ^ a2 ^ a3) & 1;
    const uint32_t request =
        1 | (ap ? 1u : 0u) << 1 | (read ? 1u : 0u) << 2 | a2 << 3 | a3 << 4 | parity << 5 | 1u << 7;
    Drive(1);
    SwdSendBits(request, 8);
}

// Ends the transfer as failed. FailExit normally ends the process; when it returns (AUTO
// blank-check retry) the link counts as lost so no loop runs on.
uint32_t Fail(int kind, uint32_t ack, int16_t code) {
    FailExit(kind, static_cast<int16_t>(ack), code);
    SwdLinkFailed = 1;
    return 0;
}

uint32_t Transfer(int kind, bool ap, bool read, uint32_t addr, uint32_t data) {
    if (SwdLinkFailed) return 0;
    int answers = 0;
    for (;;) {
        SendRequest(ap, read, addr);
        Drive(0);
        SwdClock();  // turnaround
        uint32_t ack = 0;
        for (int i = 0; i < 3; ++i) {
            ack |= In() << i;
            SwdClock();
        }
        if (ack == kAckOk) break;
        if (ack != kAckWait && ack != kAckFault) return Fail(kind, ack, 0xAA);
        ++answers;
        Drive(1);
        SwdClock();  // turnaround back to the programmer
        if (answers >= SwdConfig.retryBudget) return Fail(kind, ack, 0xBB);
    }
    if (read) {
        uint32_t value = 0;
        for (int i = 0; i < 32; ++i) {
            value |= In() << i;
            SwdClock();
        }
        SwdClock();  // parity, not sampled
        Drive(1);
        Out(1);
        SwdClock();  // turnaround
        return value;
    }
    Drive(1);
    Out(1);
    SwdClock();  // turnaround
    SwdSendBits(data, 32);
    SwdSendBits(__builtin_parity(data), 1);
    return 0;
}

void SelectBank(uint32_t addr) {
    const uint32_t select = (SelectCache & ~0xF0u) | (addr & 0xF0);
    if (select == SelectCache) return;
    SwdDpWrite(kDpSelect, select);
    SelectCache = select;
}
}  // namespace

void SwdClock() {
    GBankAddr.Write8(engine::swd::SWCLK, 1);
    GBankAddr.Write8(engine::swd::SWCLK, 0);
}

void SwdSendBits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        Out(value >> i);
        SwdClock();
    }
}

void SwdSendBits16(uint32_t value) {
    SwdSendBits(value, 16);
}

void SwdIdleClocks() {
    Drive(1);
    SwdSendBits(0, 8);
}

void SwdDpWrite(uint32_t addr, uint32_t data) {
    Transfer(kSwdDpWrite, false, false, addr, data);
}
uint32_t SwdDpRead(uint32_t addr) {
    return Transfer(kSwdDpRead, false, true, addr, 0);
}
uint32_t SwdReadIdcode() {
    return SwdDpRead(kDpIdcode);
}

uint32_t SwdApRead(uint32_t addr) {
    SelectBank(addr);
    return Transfer(kSwdApRead, true, true, addr & 0xC, 0);
}

void SwdApWrite(uint32_t addr, uint32_t data) {
    SelectBank(addr);
    Transfer(kSwdApWrite, true, false, addr & 0xC, data);
}
