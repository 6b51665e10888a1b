// Core control through the debug registers, the connect and set-up, and the IAP calls.
#include "framework/framework.h"
#include "iap_program.h"

namespace {
constexpr uint32_t kDhcsr = 0xE000EDF0, kAircr = 0xE000ED0C, kDcrsr = 0xE000EDF4;
constexpr uint32_t kDcrdr = 0xE000EDF8;
constexpr uint32_t kSHalt = 1u << 17, kSResetSt = 1u << 25;
constexpr int kWaitReads = 1000;

// DHCSR read until mask shows, at most 1000 reads; else Fail(code, code, code).
void WaitDhcsr(uint32_t mask, int16_t code) {
    for (int i = 0; i < kWaitReads; ++i) {
        if (SwdMemRead32(kDhcsr) & mask) return;
        if (IapLinkFailed) return;
    }
    Fail(code, code, code);
}
}  // namespace

void CoreDebugEnable() {
    SwdMemWrite32(kDhcsr, 0xA05F0000 | (SwdMemRead32(kDhcsr) & 0xFFF6) | 1);
}

void CoreHalt() {
    SwdMemWrite32(kDhcsr, 0xA05F000B);
    WaitDhcsr(kSHalt, 0xCF);
}

void CoreReset() {
    SwdMemWrite32(kAircr, 0x05FA0004);
    WaitDhcsr(kSResetSt, 0xAF);
}

void CoreRun() {
    SwdMemWrite32(kDhcsr, 0xA05F0001);
    SpinWait(300000);
}

bool CoreHalted() {
    return SwdMemRead32(kDhcsr) & kSHalt;
}

void CoreRegWrite(uint32_t reg, uint32_t value) {
    SwdMemWrite32(kDcrdr, value);
    SwdMemWrite32(kDcrsr, reg | 0x10000);
}

void SwdConnect() {
    SwdJtagSwitch();
    const uint32_t code = SwdReadIdcode();
    if (code != kIdcode) Fail(static_cast<int32_t>(code), 0xAC, 0xAC);
    SwdWrite(kReqAbortWrite, 0x1E);
    SwdWrite(kReqSelectWrite, 0);
    SwdWrite(kReqCtrlStatWrite, 0x50000001);      // power-up requests
    SwdWriteTriple(kReqCswWrite, 0, 0x23000012);  // 32-bit, address incremented
}

void CoreSetup() {
    SwdConnect();
    CoreDebugEnable();
    CoreHalt();
    CoreReset();
    CoreRun();
    CoreHalt();
    CoreRegWrite(17, kStackTop);  // main stack pointer
}

// The routine's return is awaited as DHCSR reads until the core halted at the trap; each
// read also gives the routine its time, as on the board.
uint32_t IapCall(uint32_t command) {
    CoreHalt();
    SwdMemWrite32(kCommandBlock, command);
    CoreRegWrite(0, kCommandBlock);
    CoreRegWrite(1, kResults);
    CoreRegWrite(14, kReturnTrap | 1);
    SwdMemWrite32(kReturnTrap, 0xBEAABEAA);  // two BKPT instructions
    CoreRegWrite(15, kIapEntry);
    CoreRun();
    for (int i = 0;; ++i) {
        if (IapLinkFailed) return 0;
        if (CoreHalted()) break;
        if (i + 1 >= kWaitReads) {
            Fail(0xBD, 0xBD, 0xBD);
            return 0;
        }
    }
    return SwdMemRead32(kResults);
}

namespace {
// Parameters from 0x0200000C on.
void Params(std::initializer_list<uint32_t> values) {
    uint32_t at = kParams;
    for (uint32_t v : values) {
        SwdMemWrite32(at, v);
        at += 4;
    }
}

bool SectorsInOrder(uint32_t first, uint32_t last) {
    if (last >= first) return true;
    SendText("IAP_STA_INVALD_PARAM");
    Fail(0, 0, 0);
    return false;
}
}  // namespace

uint32_t IapPrepareSectors(uint32_t first, uint32_t last) {
    if (!SectorsInOrder(first, last)) return 0;
    Params({first, last});
    return IapCall(kIapPrepare);
}

uint32_t IapEraseSectors(uint32_t first, uint32_t last) {
    if (!SectorsInOrder(first, last)) return 0;
    Params({first, last, kCoreClockKhz});
    return IapCall(kIapErase);
}

uint32_t IapBlankCheckSectors(uint32_t first, uint32_t last) {
    if (!SectorsInOrder(first, last)) return 0;
    Params({first, last});
    return IapCall(kIapBlankCheck);
}

uint32_t IapCompare(uint32_t flash, uint32_t ram, uint32_t count) {
    Params({flash, ram, count});
    return IapCall(kIapCompare);
}
