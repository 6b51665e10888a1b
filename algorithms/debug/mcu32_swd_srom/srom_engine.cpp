// The program's own SWD engine: bit cells without delays, request bytes most significant bit
// first, 200 µs after each of a memory write's two transfers.
#include "framework/engines/swd.h"
#include "framework/framework.h"
#include "srom_program.h"

int SromLinkFailed = 0;

namespace {

int bitDelay = 0;

void OutCell(int bit) {
    SwdClockLine(0);
    SwdOutLine(bit);
    DelayUs(bitDelay);
    SwdClockLine(1);
    DelayUs(bitDelay);
}
// SWDIO sampled while the clock is still high from the cell before, then the cell.
int InCell() {
    const int bit = SwdInLine();
    SwdClockLine(0);
    DelayUs(bitDelay);
    SwdClockLine(1);
    DelayUs(bitDelay);
    return bit;
}

uint32_t ReadData(int& parityBit) {
    uint32_t data = 0;
    for (int i = 0; i < 32; ++i) data |= static_cast<uint32_t>(InCell()) << i;
    parityBit = InCell();
    InCell();  // turnaround back
    SwdDriveLine(1);
    return data;
}

}  // namespace

void Fail(int32_t a, int16_t b, int16_t c) {
    FailExit(a, b, c);
    SromLinkFailed = 1;  // only reached in the AUTO blank-check retry
}

void SwdLineReset() {
    SwdDriveLine(1);
    SwdOutLine(1);
    for (int i = 0; i < 60; ++i) {
        SwdClockLine(0);
        SwdClockLine(1);
    }
    SwdOutLine(0);
    for (int i = 0; i < 2; ++i) {
        SwdClockLine(0);
        SwdClockLine(1);
    }
}

IdcodeRead SwdReadIdcode() {
    IdcodeRead r{};
    r.ack = SwdRequestAck(kReqIdcodeRead, OutCell, InCell);
    r.code = ReadData(r.parityBit);
    r.parity = __builtin_parity(r.code);
    return r;
}

uint32_t SwdRead(uint8_t request) {
    if (SromLinkFailed) return 0;
    const uint32_t ack = SwdRequestAck(request, OutCell, InCell);
    int parityBit = 0;
    const uint32_t data = ReadData(parityBit);
    const int parity = __builtin_parity(data);
    if (ack != 1 || parity != parityBit) {
        Fail(static_cast<int32_t>(ack), static_cast<int16_t>(parity),
             static_cast<int16_t>(parityBit));
        return 0;
    }
    return data;
}

void SwdWrite(uint8_t request, uint32_t data) {
    if (SromLinkFailed) return;
    const uint32_t ack = SwdRequestAck(request, OutCell, InCell);
    InCell();  // turnaround
    SwdDriveLine(1);
    for (int i = 0; i < 32; ++i) OutCell(static_cast<int>(data >> i) & 1);
    OutCell(__builtin_parity(data));
    if (ack != 1)
        Fail(static_cast<int32_t>(ack), static_cast<int16_t>(ack), static_cast<int16_t>(ack));
}

void SwdMemWrite(uint32_t addr, uint32_t value) {
    SwdWrite(kReqTarWrite, addr);
    DelayUs(200);
    SwdWrite(kReqDrwWrite, value);
    DelayUs(200);
}

uint32_t SwdMemRead(uint32_t addr) {
    SwdWrite(kReqTarWrite, addr);
    SwdRead(kReqDrwRead);  // posted
    return SwdRead(kReqDrwRead);
}

void TargetPowerOn() {
    SromLinkFailed = 0;
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFpgaByte4(1);
    GBankAddr.Write8(engine::swd::NRESET, 1);
    GBankAddr.Write8(engine::swd::SWCLK, 1);
    GBankAddr.Write8(engine::swd::SWDIO_OUT, 0);
    PowerSwitch(2, 1);
    DelayMs(1);
    PowerSwitch(1, 1);
    DelayMs(1);
    DelayMs(100);
    SwdAcquire();
    bitDelay = 0;
}
