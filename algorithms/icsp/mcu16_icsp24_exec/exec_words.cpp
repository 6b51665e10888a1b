// The word exchange with the programming executive, and the Enhanced ICSP entry.
#include "exec.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp_port.h"

namespace {
constexpr int kReadyFailPoll = 90000;
constexpr int kResponseFailRead = 9000;
}  // namespace

void EicspOpen() {
    IcspConnect();
    IcspEnterKey(0x4D, 0x43, 0x48, 0x50);
}

void ExecSendWord(uint16_t word) {
    SetPinMode(kPinPgd, 1);
    SetPin(kPinDirection);
    for (int bit = 15; bit >= 0; --bit) {
        IcspPgdWrite(word >> bit & 1);
        IcspPgc(true);
        IcspPgc(false);
    }
}

void ExecWaitReady() {
    DelayUs(20);
    SetPinMode(kPinPgd, 0);
    ClrPin(kPinDirection);
    IcspPgdForget();
    for (int poll = 0;; ++poll) {
        DelayUs(10);
        if (!IcspPgdHigh()) break;
        if (poll == kReadyFailPoll) {
            LcdHex(84, 0xAA);
            FailExit(0, 0, 0);
            return;
        }
    }
    DelayUs(23);
}

// The line is an input and the direction line clear for the whole word; the clock then runs at
// the Enhanced ICSP period of 500 ns.
uint16_t ExecReceiveWord() {
    SetPinMode(kPinPgd, 0);
    ClrPin(kPinDirection);
    uint16_t word = 0;
    for (int i = 0; i < 16; ++i) {
        IcspPgc(true);
        IcspPgc(false);
        word = static_cast<uint16_t>(word << 1 | (IcspPgdHigh() ? 1 : 0));
    }
    IcspPgdForget();
    return word;
}

void WaitResponse(uint16_t expected, uint8_t mark) {
    ExecWaitReady();
    for (int read = 0;; ++read) {
        const uint16_t word = ExecReceiveWord();
        if (word == expected) return;
        if (read == kResponseFailRead) {
            LcdHex(84, static_cast<uint8_t>(word >> 8));
            LcdHex(86, static_cast<uint8_t>(word));
            LcdHex(100, mark);
            FailExit(0, 0, 0);
            return;
        }
    }
}
