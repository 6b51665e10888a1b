// The C2 wire: power, the reset pulse and the four frames. The device samples C2D at the rising
// C2CK edge of each strobe and drives it after the falling one, so the program sets a bit before
// its strobe and reads one after it. Every frame starts with C2D released (START) and ends with
// both lines released: C2CK pulled up, and no long low phase that would reset the device.
#include <cstdio>

#include "c2.h"
#include "clock_pulse.h"
#include "framework/framework.h"

int C2Failed = 0;

namespace {

constexpr unsigned kC2ck = 4, kC2d = 5, kC2ckDrive = 6, kC2dDrive = 7;
constexpr int kWaitPolls = 71936;

enum Instruction : int { kDataRead = 0b00, kDataWrite = 0b01, kAddrRead = 0b10, kAddrWrite = 0b11 };

bool dataDriven = true;  // TargetPowerOn leaves C2D driven high

void DriveClock() {
    SetPin(kC2ck);  // high before it is driven: no edge
    SetPinMode(kC2ck, 1);
    SetPin(kC2ckDrive);
}

void ReleaseClock() {
    ClrPin(kC2ckDrive);
    SetPinMode(kC2ck, 0);
}

void DriveData() {
    SetPinMode(kC2d, 1);
    SetPin(kC2dDrive);
    dataDriven = true;
}

void ReleaseData() {
    if (!dataDriven) return;
    ClrPin(kC2dDrive);
    SetPinMode(kC2d, 0);
    dataDriven = false;
}

void SendBit(int bit) {
    bit ? SetPin(kC2d) : ClrPin(kC2d);
    PulseClockLine();
}

int ReceiveBit() {
    PulseClockLine();
    return INPIN(kC2d);
}

void SendBits(int value, int count) {
    for (int i = 0; i < count; ++i) SendBit(value >> i & 1);
}

uint8_t ReceiveByte() {
    int value = 0;
    for (int i = 0; i < 8; ++i) value |= ReceiveBit() << i;
    return static_cast<uint8_t>(value);
}

// START with C2D released, then the instruction (and for data frames the length 0: one byte)
// driven.
void Begin(int instruction, bool withLength) {
    ReleaseData();
    DriveClock();
    PulseClockLine();
    DriveData();
    SendBits(instruction, 2);
    if (withLength) SendBits(0, 2);
}

void End() {
    ReleaseData();
    PulseClockLine();  // STOP
    ReleaseClock();
}

// WAIT: strobes until the device shows 1, counted against the poll limit.
bool Wait() {
    for (int polls = 0;;) {
        if (ReceiveBit()) return true;
        if (++polls > kWaitPolls) {
            C2Fail(0, 0, 0);
            return false;
        }
    }
}

}  // namespace

void C2Fail(int32_t a, int16_t b, int16_t c) {
    FailExit(a, b, c);
    C2Failed = 1;
}

void C2Reset() {
    ClrPin(kC2ck);
    SetPin(kC2ckDrive);
    SetPinMode(kC2ck, 1);
    DelayMs(40);
    SetPin(kC2ck);
    DelayMs(4);
    ReleaseClock();
}

uint8_t C2AddrRead() {
    if (C2Failed) return 0;
    Begin(kAddrRead, false);
    ReleaseData();
    const uint8_t status = ReceiveByte();
    End();
    return status;
}

void C2AddrWrite(uint8_t address) {
    if (C2Failed) return;
    Begin(kAddrWrite, false);
    SendBits(address, 8);
    End();
}

uint8_t C2DataRead() {
    if (C2Failed) return 0;
    Begin(kDataRead, true);
    ReleaseData();
    if (!Wait()) return 0;
    const uint8_t value = ReceiveByte();
    End();
    return value;
}

void C2DataWrite(uint8_t value) {
    if (C2Failed) return;
    Begin(kDataWrite, true);
    SendBits(value, 8);
    ReleaseData();
    if (!Wait()) return;
    End();
}

void TargetPowerOn() {
    C2Failed = 0;
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    for (const unsigned pin : {kC2dDrive, kC2ckDrive, kC2ck, kC2d}) SetPinMode(pin, 1);
    for (const unsigned pin : {kC2ck, kC2d, kC2dDrive, kC2ckDrive}) SetPin(pin);
    dataDriven = true;
    PowerSwitch(0, 1);
    DelayMs(20);
    PowerSwitch(1, 1);
    PowerSwitch(2, 1);
    DelayMs(20);
    SetLevel(0, 0);
    PowerSwitch(0, 0);
    DelayMs(20);
    SetFpgaByte4(1);
    std::printf("\t----  end init  ----\n");
}

void TargetPowerOff() {
    PowerSwitch(1, 0);
    DelayMs(10);
    ClrPin(kC2ckDrive);
    SetPinMode(kC2ck, 0);
}
