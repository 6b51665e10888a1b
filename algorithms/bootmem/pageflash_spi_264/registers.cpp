// The identification, the sector protection and lockdown registers, and the security register's
// 64 user bytes (area 1 from buffer address 0).

#include "framework/framework.h"
#include "program.h"

namespace {

constexpr int kSecurityBytes = 64;
constexpr uint8_t kSequence[] = {0x3D, 0x2A, 0x7F};
// Lockdown addresses with pages at address bit 9 up: sector 0b from page 8, sector k from page
// 256 k.
constexpr uint32_t kSector0bAddress = 0x001000, kSectorStep = 0x20000;

void LockDown(uint32_t address) {
    Frame({kSequence[0], kSequence[1], kSequence[2], 0x30, static_cast<uint8_t>(address >> 16),
           static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
    FlashWaitReady();
}

void SecurityBegin() {
    SendText("Security Register Region...");
    TargetPowerOn();
    SetBufAddr(0, 1);
}

void SecurityReadBegin() {
    ChipSelectLow(kChipSelectPin);
    for (uint8_t b : {0x77, 0x00, 0x00, 0x00}) SpiSendByte(b);
}

int IdRead() {
    return SpiXferByte(0xFF);
}

}  // namespace

void ReadId() {
    TargetPowerOn();
    ChipSelectLow(kChipSelectPin);
    DelayMs(10);
    SpiSendByte(0x9F);
    IdRead();
    IdRead();
    ChipSelectHigh(kChipSelectPin);
    DelayMs(10);
    ChipSelectLow(kChipSelectPin);
    DelayMs(10);
    SpiSendByte(0x9F);
    const int maker = IdRead();
    const int device = IdRead();
    ChipSelectHigh(kChipSelectPin);
    TargetPowerOff();
    if (maker == IdMaker && device == IdDevice) return;
    LcdHex(64, static_cast<uint8_t>(maker));
    LcdHex(68, static_cast<uint8_t>(device));
    FailExit(0, static_cast<int16_t>(maker), static_cast<int16_t>(device));
}

void Protect() {
    TargetPowerOn();
    Frame({kSequence[0], kSequence[1], kSequence[2], 0xCF});
    FlashWaitReady();
    ChipSelectLow(kChipSelectPin);
    for (uint8_t b : kSequence) SpiSendByte(b);
    SpiSendByte(0xFC);
    SpiSendByte(ConfigBlock[0]);
    for (int k = 0; k < 7; ++k) SpiSendByte(ConfigBlock[4] >> k & 1 ? 0xFF : 0x00);
    ChipSelectHigh(kChipSelectPin);
    FlashWaitReady();
    TargetPowerOff();
}

// Permanent: no operation of this program undoes a lockdown.
void Sector_Lockdown() {
    TargetPowerOn();
    if ((ConfigBlock[2] & 0xC0) == 0xC0) LockDown(0);
    if ((ConfigBlock[2] & 0x30) == 0x30) LockDown(kSector0bAddress);
    for (uint32_t k = 0; k < 7; ++k) {
        if (ConfigBlock[6] >> k & 1) LockDown((k + 1) * kSectorStep);
    }
    TargetPowerOff();
}

void Prog_Sec_Reg() {
    SecurityBegin();
    GetBuf(kSecurityBytes);
    ChipSelectLow(kChipSelectPin);
    for (uint8_t b : {0x9B, 0x00, 0x00, 0x00}) SpiSendByte(b);
    for (int i = 0; i < kSecurityBytes; ++i) SpiSendByte(GetByte());
    ChipSelectHigh(kChipSelectPin);
    FlashWaitReady();
    TargetPowerOff();
}

void Read_Sec_Reg() {
    SecurityBegin();
    SecurityReadBegin();
    for (int i = 0; i < kSecurityBytes; ++i) PutByte(static_cast<uint8_t>(SpiXferByte(0xFF)));
    ChipSelectHigh(kChipSelectPin);
    PutBuf(kSecurityBytes);
    TargetPowerOff();
}

void Verify_Sec_Reg() {
    SecurityBegin();
    GetBuf(kSecurityBytes);
    SecurityReadBegin();
    for (int i = 0; i < kSecurityBytes; ++i) {
        const uint8_t got = static_cast<uint8_t>(SpiXferByte(0xFF));
        const uint8_t want = GetByte();
        if (got != want) {
            FailExit(i, got, want);
            break;
        }
    }
    ChipSelectHigh(kChipSelectPin);
    TargetPowerOff();
}
