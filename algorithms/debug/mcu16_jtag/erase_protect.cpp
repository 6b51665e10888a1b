// Erase (both passwords, then sector by sector) and Protect (the two security pages).
#include <array>

#include "framework/framework.h"
#include "program.h"

namespace {

constexpr int kPageWords = 64;
constexpr uint16_t kStatusPageMode = 0x2;

// Security page 1: the password (ConfigBlock bytes 0-7), bytes 8-9, bytes 10-11 after three
// zero words, and after seven more the word of bytes 16-17 with itself or its complement as
// bit 0 of byte 18 says; the rest 0xFFFF.
std::array<uint16_t, kPageWords> SecurityPage1() {
    std::array<uint16_t, kPageWords> page;
    page.fill(0xFFFF);
    int i = 0;
    for (int byte = 0; byte <= 8; byte += 2) page[i++] = ConfigWord(byte);
    for (int k = 0; k < 3; ++k) page[i++] = 0;
    page[i++] = ConfigWord(10);
    for (int k = 0; k < 7; ++k) page[i++] = 0;
    const uint16_t w = ConfigWord(16);
    page[i++] = w;
    page[i++] = ConfigBlock[18] & 1 ? w : static_cast<uint16_t>(~w);
    return page;
}

// Security page 2: the protection mark, then six zero words; the rest 0xFFFF.
std::array<uint16_t, kPageWords> SecurityPage2() {
    std::array<uint16_t, kPageWords> page;
    page.fill(0xFFFF);
    page[0] = page[1] = 0xAA55;
    for (int k = 2; k < 8; ++k) page[k] = 0;
    return page;
}

void WriteSecurityPage(uint32_t o, const std::array<uint16_t, kPageWords>& words) {
    Assign(kFlashBase + 0xAA, 0x55);
    Assign(kFlashBase + o, 0xAA);
    JtagCmdWrite(kCmdAddress, kFlashBase + 0xF2, 24);
    for (uint16_t w : words) JtagCmdWrite(kCmdWrite, w, 16);
    Assign(kFlashBase + 0xAA, 0xA0);
    Assign(kFlashBase + 0x5A, 0xAA);
    // A page the chip did not take leaves page mode on: a protected chip takes no security
    // page without the write password, which Protect does not send. Without this check Protect
    // would report pages it never wrote (the chip keeping its old password).
    const uint16_t status = BusyPoll(0x1, 1);
    if (!JtagLinkFailed && (status & kStatusPageMode)) FailExit(1, 1, static_cast<int16_t>(status));
}

}  // namespace

void Erase() {
    const int64_t length = AreaBytes();
    MaskTargetInterrupts();
    TargetPowerOn();
    JtagConnect();
    FlashPasswordUnlockRead();
    FlashPasswordUnlockWrite();
    for (int64_t o = 0; o != length && !JtagLinkFailed;) {
        const auto sector = kFlashBase + static_cast<uint32_t>(o);
        Assign(sector + 0xAA, 0x80);
        Assign(sector + 0x54, 0xAA);
        Assign(sector, 0x33);
        BusyPoll(0x3);
        o += kBlockBytes;
        if (o == kGapStart) o = kGapEnd;
        if (o != length) Progress(static_cast<int>(o), static_cast<int>(length));
    }
    // Erasing the first sector lifts the protection. A chip still protected took none of the
    // erases (a wrong password): the flash kept its data, and Program could not write it.
    if (length != 0 && !JtagLinkFailed) {
        const uint16_t status = JtagCmdRead(kCmdStatus, 16);
        if (status & kStatusProtected) FailExit(1, 1, static_cast<int16_t>(status));
    }
    TargetPowerOff();
    UnmaskTargetInterrupts();
}

void Protect() {
    MaskTargetInterrupts();
    TargetPowerOn();
    JtagConnect();
    WriteSecurityPage(0, SecurityPage1());
    WriteSecurityPage(128, SecurityPage2());
    TargetPowerOff();
    UnmaskTargetInterrupts();
}
