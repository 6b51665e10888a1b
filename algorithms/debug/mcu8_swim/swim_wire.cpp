// The SWIM wire through the FPGA engine: one bit per strobe of line 4, the bit-done wait on
// line 2, the acknowledge and data-frame waits on engine byte 8, the frames built from them,
// the power-up with the entry sequence, and the power-down.
#include "framework/engines/swim.h"
#include "framework/framework.h"
#include "swim.h"
#include "target_pin_modes.h"

int SwimFailed = 0;

namespace {
namespace eng = swim_engine;

constexpr int kAckPolls = 50000, kFramePolls = 5000;
// A bit is out after 2.75 us; this many reads of line 2 are far beyond it.
constexpr int kBitPolls = 10000;
constexpr int kFreqSwim = 160;  // 16 MHz for the engine's SWIM clock

// FailExit returns only during the AUTO blank-check retry: the connection counts as lost then.
void Fail(const char* text, int16_t b, int16_t c) {
    if (text) SendText(text);
    FailExit(0, b, c);
    SwimFailed = 1;
}

void WaitAck(const char* text) {
    if (SwimFailed) return;
    for (int i = 0; i < kAckPolls; ++i) {
        if (GBankAddr.Read8(eng::kRxStatus) != 0) {
            DelayUs(3);
            return;
        }
    }
    Fail(text, 2, 0);
}

void SetLine(int level, int us) {
    GBankAddr.Write8(eng::kLineLevel, static_cast<uint8_t>(level));
    if (us) DelayUs(us);
}

}  // namespace

void SwimSendBit(int bit) {
    if (SwimFailed) return;
    SetPin(eng::kStrobePin);
    GBankAddr.Write8(eng::kBitOut, static_cast<uint8_t>(bit & 1));
    ClrPin(eng::kStrobePin);
    for (int i = 0; i < kBitPolls; ++i)
        if (GIObaseAddr.Read32(regs::GPHDAT) & eng::kBitDoneMask) return;
    Fail("SWIM Bit Error", 1, 0);
}

void SwimCommand(int frame) {
    for (int bit = 4; bit >= 0; --bit) SwimSendBit(frame >> bit & 1);
    WaitAck("No CMD ACK");
}

void SwimByte(int value) {
    SwimSendBit(0);
    int parity = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const int b = value >> bit & 1;
        parity ^= b;
        SwimSendBit(b);
    }
    SwimSendBit(parity);
    WaitAck("No Byte ACK");
}

void SwimAddress(uint32_t address) {
    SwimByte(static_cast<int>(address >> 16 & 0xFF));
    SwimByte(static_cast<int>(address >> 8 & 0xFF));
    SwimByte(static_cast<int>(address & 0xFF));
}

bool SwimWaitFrame(int pollUs, uint8_t& status) {
    status = 0;
    if (SwimFailed) return false;
    for (int i = 0; i < kFramePolls; ++i) {
        DelayUs(pollUs);
        status = GBankAddr.Read8(eng::kRxStatus);
        if (status >= eng::kRxFrameIn) return true;
    }
    return false;
}

void SwimInit() {
    SwimCommand(kWotf);
    SwimByte(1);
    SwimAddress(kSwimCsr);
    SwimByte(0xA0);  // SAFE_MASK and SWIM_DM
    SwimCommand(kSrst);
    DelayMs(1);
}

void SwimWriteByte(uint32_t address, int value) {
    SwimCommand(kWotf);
    SwimByte(1);
    SwimAddress(address);
    SwimByte(value);
    DelayUs(5);
}

uint8_t SwimReadByte(uint32_t address) {
    SwimCommand(kRotf);
    SwimByte(1);
    SwimAddress(address);
    uint8_t status = 0;
    if (!SwimWaitFrame(1, status)) {
        if (!SwimFailed) Fail("Read Byte Error", 2, status);
        return 0;
    }
    DelayUs(20);
    const uint8_t byte = GBankAddr.Read8(eng::kRxByte);
    SwimSendBit(1);
    DelayUs(5);
    return byte;
}

void SwimActivate() {
    SwimFailed = 0;
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFpgaByte4(1);
    SetTargetPinModes();
    SetFreq(kFreqSwim);
    SetLine(1, 0);
    ClrPin(eng::kHoldPinB);
    ClrPin(eng::kHoldPinA);
    SetPin(eng::kStrobePin);
    PowerSwitch(2, 1);
    PowerSwitch(1, 1);
    PowerSwitch(0, 1);
    DelayMs(100);
    SetLine(0, 100);
    for (int i = 0; i < 4; ++i) SetLine(1, 500), SetLine(0, 500);
    for (int i = 0; i < 4; ++i) SetLine(1, 250), SetLine(0, 250);
    SetLine(1, 0);
    SetPin(eng::kHoldPinA);
    DelayUs(500);
    SetPin(eng::kHoldPinB);
    DelayUs(500);
}

void TargetPowerOff() {
    PowerSwitch(0, 0);
    PowerSwitch(1, 0);
    PowerSwitch(2, 0);
    DelayMs(10);
}
