// The flash programming interface over the wire: the status waits (an address read returns
// OutReady in bit 0 and InBusy in bit 1), FPI commands with their 0x0D answer, the set-up that
// enables programming, and the block set-up.
#include "c2.h"
#include "framework/framework.h"

int LockLimit = 0;

namespace {

constexpr int kStatusPolls = 71936;
constexpr uint8_t kOutReady = 0x01, kInBusy = 0x02;
constexpr uint8_t kCommandOk = 0x0D;

// Address reads until the status has bit set (or, with clear, has it cleared).
void WaitStatus(uint8_t bit, bool set) {
    for (int polls = 0;;) {
        const uint8_t status = C2AddrRead();
        if (C2Failed || ((status & bit) != 0) == set) return;
        if (++polls > kStatusPolls) return C2Fail(0, 0, 3);
    }
}

}  // namespace

void C2WaitOutReady() {
    WaitStatus(kOutReady, true);
}

void C2WaitInBusy() {
    WaitStatus(kInBusy, false);
}

void FpiCommand(uint8_t command, int16_t failCode) {
    C2DataWrite(command);
    C2WaitInBusy();
    C2WaitOutReady();
    const uint8_t answer = C2DataRead();
    if (!C2Failed && answer != kCommandOk) C2Fail(0, 0, failCode);
}

void C2FpiInit() {
    C2Reset();
    DelayUs(80);
    C2AddrWrite(0xB2);  // oscillator set-up
    C2DataWrite(0x87);
    C2AddrWrite(0xFF);  // supply monitor on, which flash writes and erases need
    C2DataWrite(0xA0);
    C2AddrWrite(0x02);  // FPCTL: the programming key
    C2DataWrite(0x02);
    C2DataWrite(0x01);
    DelayMs(50);
    LockLimit = ParamBytes[2] << 8 | ParamBytes[3];
}

void BlockSetup(uint8_t command, int address) {
    C2AddrWrite(kFpdat);
    FpiCommand(command);
    C2DataWrite(static_cast<uint8_t>(address >> 8));
    C2WaitInBusy();
    C2DataWrite(static_cast<uint8_t>(address & 0xFF));
    C2WaitInBusy();
    FpiCommand(kBlockBytes);
}
