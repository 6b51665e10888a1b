// The boot-mode index: written through the loader, or read and written over SWD.
#include "framework/framework.h"
#include "program.h"

namespace {

constexpr uint8_t kCtrlStatRead = 0x8D, kCtrlStatWrite = 0xA9, kAbortWrite = 0x81;
constexpr uint8_t kSelectWrite = 0xB1, kCswWrite = 0xA3;
constexpr uint32_t kStickyBits = 0xB2, kClearSticky = 0x1E;
constexpr uint32_t kPowerUpReq = 0x10000000, kPowerUpAck = 1u << 29, kSysPowerUpAck = 1u << 28;
constexpr uint32_t kDhcsr = 0xE000EDF0, kDcrsr = 0xE000EDF4, kDcrdr = 0xE000EDF8;
constexpr uint32_t kIndexWord = 0x10000E00, kIndexRoutine = 0x00000108;
constexpr uint8_t kStoreIndex = 0x0E;

uint32_t Index() {
    return static_cast<uint32_t>(ConfigBlock[3]) << 8 | ConfigBlock[2];
}

// Clears the sticky flags of status once; they must then read clear.
void ClearSticky(uint32_t status) {
    if (!(status & kStickyBits)) return;
    SwdWrite(kAbortWrite, kClearSticky);
    if (SwdRead(kCtrlStatRead) & kStickyBits) FailExit(0, 0, 0);
}

// The debug power-up unless status shows it on, then the AP set-up and the core halted.
void PowerUpAndHalt(uint32_t status) {
    if (!(status & (kPowerUpAck | kSysPowerUpAck))) {
        SwdWrite(kCtrlStatWrite, kPowerUpReq);
        const uint32_t up = SwdRead(kCtrlStatRead);
        if (!(up & kPowerUpAck)) FailExit(0, 0, 0);
        ClearSticky(up);
    }
    SwdWrite(kSelectWrite, 0);
    SwdWrite(kCswWrite, 2);
    MemWrite(kDhcsr, 0xA05F0003);
    if ((MemRead(kDhcsr) & 3) == 0) FailExit(0, 0, 0);
}

}  // namespace

void LoadBmiAsc() {
    TargetPowerOn();
    MaskTargetInterrupts();
    // The index rides in the address bytes, high byte first; no answer is read.
    SendRawFrame({0x00, kStoreIndex, ConfigBlock[3], ConfigBlock[2]});
    UnmaskTargetInterrupts();
    DelayMs(300);
    TargetPowerOff();
}

void ReadBmiSwd() {
    SwdConnect();
    const uint32_t status = SwdRead(kCtrlStatRead);
    ClearSticky(status);
    PowerUpAndHalt(status);
    const uint32_t v = MemRead(kIndexWord);
    ConfigBlock[3] = static_cast<uint8_t>(v >> 8);
    ConfigBlock[2] = static_cast<uint8_t>(v);
    SendUserBlock();
    TargetPowerOff();
}

// CTRL/STAT is read before its bits are tested (the power-up would otherwise be decided on a
// value never read).
void LoadBmiSwd() {
    SwdConnect();
    PowerUpAndHalt(SwdRead(kCtrlStatRead));
    const uint32_t routine = MemRead(kIndexRoutine);
    MemWrite(kDcrdr, Index());
    MemWrite(kDcrsr, 0x10000);
    MemWrite(kDcrdr, routine - 1);
    MemWrite(kDcrsr, 0x1000F);
    MemWrite(kDhcsr, 0xA05F0001);
    DelayMs(1000);
    TargetPowerOff();
}
