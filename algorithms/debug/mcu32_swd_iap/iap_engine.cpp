// The program's own SWD engine: timed bit cells (a delay of count n is n + 1 empty loop
// passes), request bytes most significant bit first, and ABORT and SELECT before every access.
#include "framework/engines/swd.h"
#include "framework/framework.h"
#include "iap_program.h"

int IapLinkFailed = 0;

namespace {

int bitDelay = 10;
constexpr int kLineResetDelay = 0;

void Delay(int count) {
    SpinWait(count + 1);
}

// Clock low with the bit set, a delay, clock high, a delay.
void OutCell(int bit) {
    SwdClockLine(0);
    SwdOutLine(bit);
    Delay(bitDelay);
    SwdClockLine(1);
    Delay(bitDelay);
}
// An input cell: SWDIO sampled while the clock is still high from the cell before (the target
// changes its bit at the rising edge), then the cell.
int InCell() {
    const int bit = SwdInLine();
    SwdClockLine(0);
    Delay(bitDelay);
    SwdClockLine(1);
    Delay(bitDelay);
    return bit;
}

void Pulses(int n) {
    for (int i = 0; i < n; ++i) {
        Delay(kLineResetDelay);
        SwdClockLine(1);
        Delay(kLineResetDelay);
        SwdClockLine(0);
    }
}

void SendBits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
        SwdOutLine(static_cast<int>(value >> i) & 1);
        Pulses(1);
    }
}

}  // namespace

void Fail(int32_t a, int16_t b, int16_t c) {
    FailExit(a, b, c);
    IapLinkFailed = 1;  // only reached in the AUTO blank-check retry
}

void SwdLineReset() {
    SwdDriveLine(1);
    SwdOutLine(1);
    Pulses(55);
}

void SwdJtagSwitch() {
    SwdLineReset();
    SendBits(0xE79E, 16);
    SwdLineReset();
    SendBits(0, 12);
}

uint32_t SwdReadIdcode() {
    SwdRequestAck(kReqIdcodeRead, OutCell, InCell);
    uint32_t code = 0;
    for (int i = 0; i < 32; ++i) code |= static_cast<uint32_t>(InCell()) << i;
    InCell();  // parity, stored and not tested
    InCell();
    SwdDriveLine(1);
    for (int i = 0; i < 10; ++i) OutCell(0);
    return code;
}

uint32_t SwdRead(uint8_t request) {
    if (IapLinkFailed) return 0;
    const uint32_t ack = SwdRequestAck(request, OutCell, InCell);
    uint32_t data = 0;
    for (int i = 0; i < 32; ++i) data |= static_cast<uint32_t>(InCell()) << i;
    const int parity = InCell();
    InCell();  // turnaround
    SwdDriveLine(1);
    if (ack != 1 || parity != __builtin_parity(data)) {
        Fail(static_cast<int32_t>(ack), 0xCD, 0xCD);
        return 0;
    }
    return data;
}

void SwdWrite(uint8_t request, uint32_t data) {
    if (IapLinkFailed) return;
    const uint32_t ack = SwdRequestAck(request, OutCell, InCell);
    InCell();  // turnaround
    SwdDriveLine(1);
    for (int i = 0; i < 32; ++i) OutCell(static_cast<int>(data >> i) & 1);
    SwdClockLine(0);  // parity, without delays
    SwdOutLine(__builtin_parity(data));
    SwdClockLine(1);
    if (ack != 1) Fail(static_cast<int32_t>(ack), 0xAB, 0xAB);
}

void SwdWriteTriple(uint8_t request, uint32_t select, uint32_t data) {
    SwdWrite(kReqAbortWrite, 0x1E);
    SwdWrite(kReqSelectWrite, select);
    SwdWrite(request, data);
}

uint32_t SwdReadTriple(uint8_t request, uint32_t select) {
    SwdWrite(kReqAbortWrite, 0x1E);
    SwdWrite(kReqSelectWrite, select);
    SwdRead(request);  // posted
    return SwdRead(kReqRdbuffRead);
}

void SwdMemWrite32(uint32_t addr, uint32_t value) {
    SwdWriteTriple(kReqTarWrite, 0, addr & ~3u);
    SwdWriteTriple(kReqDrwWrite, 0, value);
}

uint32_t SwdMemRead32(uint32_t addr) {
    SwdWriteTriple(kReqTarWrite, 0, addr & ~3u);
    return SwdReadTriple(kReqDrwRead, 0);
}

void TargetPowerOn() {
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFpgaByte4(0);
    GBankAddr.Write8(engine::swd::SWDIO_DRIVE, 1);
    GBankAddr.Write8(engine::swd::SWDIO_OUT, 0);
    GBankAddr.Write8(engine::swd::SWCLK, 0);
    GBankAddr.Write8(engine::swd::NRESET, 1);
    DelayMs(1);
    PowerSwitch(2, 1);
    DelayMs(1);
    PowerSwitch(1, 1);
    DelayMs(1);
    DelayMs(10);
    bitDelay = 10;
    IapLinkFailed = 0;
}
