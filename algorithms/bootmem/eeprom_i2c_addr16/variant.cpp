// eeprom_i2c_addr16: the device byte 0xA0 and two address bytes (high, low); page write only,
// the page size in ParamWords word 0; the size is area 0's end + 1.
#include <cstdio>

#include "eeprom_i2c.h"
#include "framework/framework.h"
#include "i2c_bitbang.h"
#include "spinor.h"

const EepromVariant EepromForm{
    .addressBytes = 2, .sizeFromEnd = true, .readGap = false, .maxSize = 0x10000};

namespace {

constexpr int kAckSamples = 200, kWritePolls = 200;

bool SdaLow() {
    return INPIN(kSdaPin) == 0;
}

// Samples without a delay; no acknowledge fails without a text.
void I2cWaitAck() {
    I2cSdaRelease();
    SetPin(kSclPin);
    for (int i = 0; i < kAckSamples; ++i) {
        if (SdaLow()) {
            ClrPin(kSclPin);
            return;
        }
    }
    FailExit(0, 0, 0);
}

}  // namespace

void TargetPowerOn() {
    if (InitDone == 1) return;
    I2cPinsOutput();
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    PowerSwitch(1, 1);
    PowerSwitch(2, 1);
    DelayMs(200);
    SetFpgaByte4(Fpga4Flag == 1 ? 1 : 0);
    I2cSetBitDelay();
    ClrPin(kSclPin);
    SetPin(kSdaPin);
    SetPin(kSclPin);
    InitDone = 1;
    printf("\t----  end init  ----\n");
}

void I2cWriteByte(int byte) {
    I2cSendBits(byte);
    I2cWaitAck();
}

// SDA is let go before SCL rises.
void I2cAckPoll() {
    for (int i = 0; i < kWritePolls; ++i) {
        DelayUs(10);
        I2cStart();
        I2cSendBits(0xA0);
        I2cSdaRelease();
        SetPin(kSclPin);
        const bool acknowledged = SdaLow();
        ClrPin(kSclPin);
        if (acknowledged) return;
    }
    FailExit(0, 0, 0);
}

void Program() {
    PageWrite(ParamWords[0] & 0xFFFF);
}
