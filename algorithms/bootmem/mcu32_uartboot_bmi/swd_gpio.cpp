// SWD bit-banged on the target lines: SWDIO out on line 3 while line 6 drives it, SWDIO in on
// line 2, SWCLK on line 4 (the shared clock strobe).
#include <bit>

#include "clock_pulse.h"
#include "framework/framework.h"
#include "program.h"

namespace {

constexpr unsigned kSwdioIn = 2, kSwdioOut = 3, kSwclk = 4, kDrive = 6;
constexpr uint32_t kDpidr = 0x0BB11477;
constexpr uint8_t kIdcodeRead = 0xA5;

void Line(unsigned pin, int level) {
    if (level)
        SetPin(pin);
    else
        ClrPin(pin);
}

void BitOut(int bit) {
    Line(kSwdioOut, bit);
    PulseClockLine();
}

int BitIn() {
    ClrPin(kSwclk);
    const int bit = INPIN(kSwdioIn) ? 1 : 0;
    SetPin(kSwclk);
    return bit;
}

void Strobes(int count) {
    for (int i = 0; i < count; ++i) PulseClockLine();
}

// The request, the turnaround and the acknowledge, which must be OK.
void Request(uint8_t request, bool waitOnFailure) {
    Line(kDrive, 1);
    for (int i = 0; i < 8; ++i) BitOut(request >> i & 1);
    Line(kDrive, 0);
    Strobes(1);
    int ack = 0;
    for (int i = 0; i < 3; ++i) ack |= BitIn() << i;
    if (ack != 1) {
        LcdHex(36, static_cast<uint8_t>(ack));
        if (waitOnFailure) DelayMs(1000);
        FailExit(0, 0, 0);
    }
}

void Idle() {
    Line(kSwdioOut, 0);
    Strobes(3);
}

}  // namespace

void SwdWrite(uint8_t request, uint32_t data) {
    Request(request, false);
    Strobes(1);
    Line(kDrive, 1);
    for (int i = 0; i < 32; ++i) BitOut(data >> i & 1);
    BitOut(std::popcount(data) & 1);
    Idle();
}

uint32_t SwdRead(uint8_t request) {
    Request(request, true);
    uint32_t data = 0;
    for (int i = 0; i < 32; ++i) data |= static_cast<uint32_t>(BitIn()) << i;
    Line(kDrive, 0);
    Strobes(1);  // the parity bit, not sampled
    Line(kDrive, 1);
    Idle();
    return data;
}

void SwdConnect() {
    InitUartPins();
    DelayMs(10);
    SetFpgaByte4(1);
    DelayMs(10);
    SetLevel(1, VccLevel);
    PowerSwitch(1, 1);
    SetLevel(2, Vcc2Level);
    PowerSwitch(2, 1);
    DelayMs(10);
    Line(kDrive, 1);
    Line(kSwdioOut, 1);
    Strobes(50);
    Line(kSwdioOut, 0);
    Strobes(5);
    const uint32_t id = SwdRead(kIdcodeRead);
    if (id != kDpidr) {
        for (int i = 0; i < 4; ++i) LcdHex(84 + 2 * i, static_cast<uint8_t>(id >> (24 - 8 * i)));
        FailExit(0, 0, 0);
    }
}

void MemWrite(uint32_t address, uint32_t value) {
    SwdWrite(0x8B, address);
    SwdWrite(0xBB, value);
}

uint32_t MemRead(uint32_t address) {
    SwdWrite(0x8B, address);
    SwdRead(0x9F);  // posted
    return SwdRead(0x9F);
}
