// eeprom_i2c_addr8: one address byte after the device byte, address bits 8 to 10 in bits 1 to 3
// of the device byte; byte write (ParamWords word 0 = 0) or page write (1, page size in word
// 1); the size is area 0's length.
#include <cstdio>

#include "eeprom_i2c.h"
#include "framework/framework.h"
#include "i2c_bitbang.h"
#include "spinor.h"

// Three device-byte bits above the address byte: 2 KiB.
const EepromVariant EepromForm{
    .addressBytes = 1, .sizeFromEnd = false, .readGap = true, .maxSize = 0x800};

namespace {

constexpr int kAckPolls = 400, kWritePolls = 200;

// ParamBytes byte 1, taken at power-up: 1 waits a fixed 10 ms after each byte write, any other
// value polls for the acknowledge.
int WriteMode = 0;

bool SdaLow() {
    return INPIN(kSdaPin) == 0;
}

void I2cWaitAck() {
    I2cSdaRelease();
    SetPin(kSclPin);
    DelayUs(2);
    for (int i = 0; i < kAckPolls; ++i) {
        DelayUs(10);
        if (SdaLow()) {
            ClrPin(kSclPin);
            return;
        }
    }
    SendText("Ack Error");
    FailExit(0, 0, 0);
}

void ByteWrite() {
    const int64_t size = EepromSize();
    TargetPowerOn();
    SetBufAddr(0, 0);
    GetBuf(static_cast<int>(size));
    for (int64_t a = 0; a < size; ++a) {
        const uint8_t data = GetByte();
        WriteAddress(static_cast<uint32_t>(a));
        I2cWriteByte(data);
        I2cStop();
        if (WriteMode == 1)
            DelayMs(10);
        else
            I2cAckPoll();
        Progress(static_cast<int>(a + 1), static_cast<int>(size));
    }
}

}  // namespace

void TargetPowerOn() {
    if (InitDone == 1) return;
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFpgaByte4(Fpga4Flag == 1 ? 1 : 0);
    I2cSetBitDelay();
    WriteMode = ParamBytes[1];
    I2cPinsOutput();
    SetPin(kSdaDirPin);
    SetPin(kSclPin);
    PowerSwitch(1, 1);
    PowerSwitch(2, 1);
    DelayMs(200);
    ClrPin(kSclPin);
    SetPin(kSclPin);
    InitDone = 1;
    printf("\t----  end init  ----\n");
}

void I2cWriteByte(int byte) {
    I2cSendBits(byte);
    I2cWaitAck();
}

// SCL rises before SDA is let go.
void I2cAckPoll() {
    for (int i = 0; i < kWritePolls; ++i) {
        DelayUs(10);
        I2cStart();
        I2cSendBits(0xA0);
        SetPin(kSclPin);
        I2cSdaRelease();
        const bool acknowledged = SdaLow();
        ClrPin(kSclPin);
        if (acknowledged) return;
    }
    SendText("Polling Error");
    FailExit(0, 0, 0);
}

void Program() {
    switch (ParamWords[0]) {
        case 0:
            ByteWrite();
            break;
        case 1:
            PageWrite(ParamWords[1] & 0xFFFF);
            break;
        default:
            break;
    }
}
