// The debug session: the connect with its register writes and read-back, the password
// sequences that lift the read and write protection, and the flash busy poll.
#include "framework/framework.h"
#include "program.h"

namespace {

constexpr uint32_t kIrControl = 0xC0, kIrCommand = 0xC1;
constexpr uint32_t kControlDebugPort = 2;
constexpr uint32_t kFlashStatus = 0xFFFF06;
constexpr uint16_t kConnectDone = 9;
constexpr int kBusyReads = 50000, kBusyFailAt = 40000;

// The connect writes, in the order the debug port takes them.
constexpr struct {
    uint32_t address;
    uint16_t data;
} kConnectWrites[] = {
    {0xF0EC, 0x0000}, {0xF0EE, 0xF0FC}, {0xF0EC, 0x0100},       {0xF0EE, 0xF0FC}, {0xF0EC, 0x0200},
    {0xF0EE, 0xF0FC}, {0xF0EC, 0x0400}, {0xF0EE, 0xF0FC},       {0xF0EC, 0x0500}, {0xF0EE, 0xF0FC},
    {0xF0F0, 0x2200}, {0xF0FA, 0x9000}, {0xF0FC, kConnectDone},
};

// The four password words (ConfigBlock bytes 0-7), then the unlock code (0x55 read, 0x05 write).
void PasswordUnlock(uint16_t code) {
    Assign(kFlashBase + 0x3C, 0);
    Assign(kFlashBase + 0x54, ConfigWord(0));
    Assign(kFlashBase + 0xAA, ConfigWord(2));
    Assign(kFlashBase + 0x54, ConfigWord(4));
    Assign(kFlashBase + 0xAA, ConfigWord(6));
    Assign(kFlashBase + 0x5A, code);
}

}  // namespace

uint16_t ConfigWord(int byte) {
    return static_cast<uint16_t>(ConfigBlock[byte] | ConfigBlock[byte + 1] << 8);
}

void Assign(uint32_t address, uint16_t data) {
    JtagCmdWrite(kCmdAddress, address, 24);
    JtagCmdWrite(kCmdWrite, data, 16);
}

void OpenDebugPort() {
    JtagShiftIr(kIrControl, 8);
    JtagShiftDr(kControlDebugPort, 3);
    JtagShiftIr(kIrCommand, 8);
}

void ReportProtection() {
    JtagCmdRead(kCmdStatus, 16);
    if (JtagCmdRead(kCmdStatus, 16) & kStatusProtected) SendText("Chip is protected");
}

void JtagConnect() {
    OpenDebugPort();
    JtagCmdWrite(kCmdDebugMode, 3, 16);
    ReportProtection();
    JtagCmdWrite(kCmdConnect, 1, 8);
    for (const auto& w : kConnectWrites) Assign(w.address, w.data);
    const uint16_t readBack = JtagCmdRead(kCmdRead, 16);
    if (readBack != kConnectDone && !JtagLinkFailed) FailExit(1, 2, static_cast<int16_t>(readBack));
}

void FlashPasswordUnlockRead() {
    PasswordUnlock(0x55);
}

void FlashPasswordUnlockWrite() {
    PasswordUnlock(0x05);
}

uint16_t BusyPoll(uint16_t mask, int failValue) {
    JtagCmdWrite(kCmdAddress, kFlashStatus, 24);
    uint16_t status = 0;
    for (int i = 1; i <= kBusyReads && !JtagLinkFailed; ++i) {
        status = JtagCmdRead(kCmdRead, 16);
        if ((status & mask) == 0) return status;
        if (i == kBusyFailAt) {
            FailExit(1, 1, static_cast<int16_t>(failValue < 0 ? status : failValue));
            return status;
        }
    }
    return status;
}
