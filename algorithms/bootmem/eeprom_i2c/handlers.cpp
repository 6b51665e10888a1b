#include <algorithm>

#include "eeprom_i2c.h"
#include "framework/framework.h"
#include "i2c_bitbang.h"

namespace {

uint8_t RandomRead(uint32_t address) {
    WriteAddress(address);
    I2cStart();
    I2cWriteByte(DeviceByte(address) | 1);
    if (EepromForm.readGap) I2cDelay();
    const uint8_t byte = I2cReadByte();
    I2cNoAck();
    return byte;
}

// Reads every address and compares with expected(); the first difference sends text and fails
// with its position counted from 1. Stops when FailExit returned (the AUTO blank-check retry).
template <typename Expected>
void Compare(int64_t size, const char* text, Expected expected) {
    for (int64_t a = 0; a < size; ++a) {
        const uint8_t got = RandomRead(static_cast<uint32_t>(a));
        if (BlankRetryPending) return;
        const uint8_t want = expected();
        if (got != want) {
            SendText(text);
            FailExit(static_cast<int32_t>(a + 1), got, want);
            return;
        }
        Progress(static_cast<int>(a + 1), static_cast<int>(size));
    }
}

}  // namespace

int64_t EepromSize() {
    const int64_t size = EepromForm.sizeFromEnd ? AreaEnd[0] + 1 : AreaLength[0];
    if (size < 0 || size > EepromForm.maxSize) FatalExit("EEPROM size out of range");
    return size;
}

uint8_t DeviceByte(uint32_t address) {
    if (EepromForm.addressBytes == 2) return 0xA0;
    return static_cast<uint8_t>((0xA0 | (address / 256 * 2)) % 256);
}

void WriteAddress(uint32_t address) {
    I2cStart();
    I2cWriteByte(DeviceByte(address));
    if (EepromForm.addressBytes == 2) I2cWriteByte(static_cast<int>(address / 256 % 256));
    I2cWriteByte(static_cast<int>(address % 256));
}

void PageWrite(int pageBytes) {
    // A page size of 0 would never move on, one that does not divide 512 would split pages
    // across pieces.
    if (pageBytes <= 0 || kPieceBytes % pageBytes != 0) FatalExit("Page size out of range");
    const int64_t size = EepromSize();
    TargetPowerOn();
    SetBufAddr(0, 0);
    int64_t address = 0;
    while (address < size) {
        GetBuf(kPieceBytes);
        // A size that ends inside the piece ends the walk there: no byte goes past the chip.
        for (int used = 0; used < kPieceBytes && address < size; used += pageBytes) {
            const int count = static_cast<int>(std::min<int64_t>(pageBytes, size - address));
            WriteAddress(static_cast<uint32_t>(address));
            for (int i = 0; i < count; ++i) I2cWriteByte(GetByte());
            I2cStop();
            I2cAckPoll();
            address += count;
        }
        Progress(static_cast<int>(address), static_cast<int>(size));
    }
}

void Read() {
    const int64_t size = EepromSize();
    TargetPowerOn();
    SetBufAddr(0, 0);
    for (int64_t a = 0; a < size; ++a) {
        PutByte(RandomRead(static_cast<uint32_t>(a)));
        Progress(static_cast<int>(a + 1), static_cast<int>(size));
    }
    PutBuf(static_cast<int>(size));
}

void Verify() {
    const int64_t size = EepromSize();
    TargetPowerOn();
    SetBufAddr(0, 0);
    GetBuf(static_cast<int>(size));
    Compare(size, "Verify Error", [] { return GetByte(); });
}

void BlankCheck() {
    const int64_t size = EepromSize();
    TargetPowerOn();
    SetBufAddr(0, 0);
    Compare(size, "Blank Error", [] { return uint8_t{0xFF}; });
}
