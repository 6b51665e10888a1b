// The memory handlers: the code flash from 0 to 0x3000 in 64-byte pages, then the data EEPROM
// in 32-byte pages, two to each 64-byte piece, until the count reaches area 0's length. The data
// sits at buffer address 0.
#include <array>

#include "framework/framework.h"
#include "program.h"

namespace {

constexpr int kCodePiece = 512, kEepromPiece = 64;
constexpr uint8_t kWriteCode = 0x50, kReadCode = 0x30, kWriteEeprom = 0xD0, kReadEeprom = 0xB0;

std::array<uint8_t, kCodePage> page;

int64_t Length() {
    return AreaLength[0];
}

// The EEPROM loops end only when the count meets the length exactly: a length that is not the
// code and whole 64-byte pieces is refused before the chip is touched. So is one past the
// user signature's place at 0x3800: the EEPROM image would run into those buffer bytes, and
// its page addresses past the chip's 2 KiB onto the EEPROM's start.
void CheckLayout() {
    const int64_t eeprom = Length() - kCodeBytes;
    if (eeprom < 0 || eeprom % kEepromPiece != 0) FatalExit("Area length not 0x3000 + n x 64");
    if (Length() > kUserSignatureAddress) FatalExit("Area length above 0x3800");
}

void ReadCodePage(uint32_t address) {
    CodePageHead(kReadCode, address);
    for (uint8_t& b : page) b = static_cast<uint8_t>(SpiXferByte(0xFF));
}

void ReadEepromPage(uint32_t address) {
    EepromPageHead(kReadEeprom, address);
    for (int i = 0; i < kEepromPage; ++i) page[i] = static_cast<uint8_t>(SpiXferByte(0xFF));
}

// The page read last against expected(), byte by byte; false at the first difference.
template <typename Expected>
bool PageMatches(int bytes, Expected expected) {
    bool same = true;
    for (int i = 0; i < bytes; ++i) same = (page[i] == expected()) && same;
    return same;
}

// Sends text and fails with (a, 0, 0); false when FailExit returned (the AUTO blank-check
// retry), so that the walk stops.
bool Fail(const char* text, int32_t a) {
    SendText(text);
    FailExit(a, 0, 0);
    return false;
}

// The handlers that move data: the data at buffer address 0.
void Begin() {
    TargetPowerOn();
    ProgrammingEnable();
    SetBufAddr(0, 0);
}

uint8_t Erased() {
    return 0xFF;
}

}  // namespace

void Program() {
    CheckLayout();
    Begin();
    ChipErase();
    int64_t count = 0;
    uint32_t address = 0;
    while (count != kCodeBytes) {
        GetBuf(kCodePiece);
        for (int k = 0; k < kCodePiece / kCodePage; ++k) {
            CodePageHead(kWriteCode, address);
            for (int i = 0; i < kCodePage; ++i) SpiSendByte(GetByte());
            DelayMs(5);
            address += kCodePage;
            count += kCodePage;
        }
        Progress(static_cast<int>(count), kCodeBytes);
    }
    address = 0;
    while (count != Length()) {
        GetBuf(kEepromPiece);
        for (int k = 0; k < kEepromPiece / kEepromPage; ++k) {
            EepromPageHead(kWriteEeprom, address);
            for (int i = 0; i < kEepromPage; ++i) SpiSendByte(GetByte());
            DelayMs(5);
            address += kEepromPage;
        }
        count += kEepromPiece;
        Progress(static_cast<int>(count), static_cast<int>(Length()));
    }
    WriteUserFuses();
    TargetPowerOff();
}

void Read() {
    CheckLayout();
    Begin();
    int64_t count = 0;
    uint32_t address = 0;
    while (count != kCodeBytes) {
        Progress(static_cast<int>(count), static_cast<int>(Length()));
        for (int k = 0; k < kCodePiece / kCodePage; ++k, address += kCodePage) {
            ReadCodePage(address);
            for (uint8_t b : page) PutByte(b);
        }
        PutBuf(kCodePiece);
        count += kCodePiece;
    }
    address = 0;
    while (count != Length()) {
        for (int k = 0; k < kEepromPiece / kEepromPage; ++k, address += kEepromPage) {
            ReadEepromPage(address);
            for (int i = 0; i < kEepromPage; ++i) PutByte(page[i]);
        }
        PutBuf(kEepromPiece);
        count += kEepromPiece;
    }
    // The working copy only: Read sends no ConfigBlock.
    ConfigBlock[2] = ReadUserFuses() & 0x0F;
    ConfigBlock[0] = ReadLockBits() & 7;
    TargetPowerOff();
}

void Verify() {
    CheckLayout();
    Begin();
    int64_t count = 0;
    uint32_t address = 0;
    while (count != kCodeBytes) {
        GetBuf(kCodePiece);
        for (int k = 0; k < kCodePiece / kCodePage; ++k, address += kCodePage) {
            ReadCodePage(address);
            if (!PageMatches(kCodePage, GetByte)) Fail("VerifyFLASH Error", address);
        }
        count += kCodePiece;
        Progress(static_cast<int>(count), static_cast<int>(Length()));
    }
    address = 0;
    while (count != Length()) {
        GetBuf(kEepromPiece);
        for (int k = 0; k < kEepromPiece / kEepromPage; ++k, address += kEepromPage) {
            ReadEepromPage(address);
            if (!PageMatches(kEepromPage, GetByte)) Fail("VerifyEEPROM Error", address);
        }
        count += kEepromPiece;
        Progress(static_cast<int>(count), static_cast<int>(Length()));
    }
    if ((ReadUserFuses() & 0x0F) != (ConfigBlock[2] & 0x0F)) Fail("Ver_fuse Err", 0);
    TargetPowerOff();
}

void BlankCheck() {
    CheckLayout();
    TargetPowerOn();
    ProgrammingEnable();
    int64_t count = 0;
    uint32_t address = 0;
    bool blank = true;
    for (; blank && count != kCodeBytes; address += kCodePage) {
        ReadCodePage(address);
        if (!PageMatches(kCodePage, Erased)) blank = Fail("BlankFLASH Error", address);
        count += kCodePage;
        Progress(static_cast<int>(count), kCodeBytes);
    }
    for (address = 0; blank && count != Length(); count += kEepromPiece) {
        for (int k = 0; blank && k < kEepromPiece / kEepromPage; ++k, address += kEepromPage) {
            ReadEepromPage(address);
            if (!PageMatches(kEepromPage, Erased)) blank = Fail("BlankEEPROM Error", address);
        }
        Progress(static_cast<int>(count + kEepromPiece), static_cast<int>(Length()));
    }
    if (blank) {
        for (uint8_t b : {0x32, 0xFF, 0xFF}) SpiSendByte(b);
        for (uint8_t& b : page) b = static_cast<uint8_t>(SpiXferByte(0xFF));
        if (!PageMatches(kUserSignatureBytes, Erased))
            Fail("BlankUSERSGN Error", static_cast<int32_t>(count));
    }
    TargetPowerOff();
}

void Erase() {
    TargetPowerOn();
    ProgrammingEnable();
    ChipErase();
    TargetPowerOff();
}
