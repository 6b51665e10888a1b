#include "i2c_bitbang.h"

#include "framework/framework.h"

int I2cBitDelay = 0;

void I2cSetBitDelay() {
    switch (SpeedClass) {
        case 0:
            I2cBitDelay = 0;
            break;
        case 1:
            I2cBitDelay = 5;
            break;
        case 2:
            I2cBitDelay = 10;
            break;
        default:
            break;
    }
}

void I2cPinsOutput() {
    for (unsigned pin : {kSdaDirPin, kSclPin, kSdaPin}) SetPinMode(pin, 1);
}

void I2cSdaDrive() {
    SetPinMode(kSdaPin, 1);
    SetPin(kSdaDirPin);
}

void I2cSdaRelease() {
    SetPinMode(kSdaPin, 0);
    ClrPin(kSdaDirPin);
}

void I2cDelay() {
    DelayUs(I2cBitDelay);
}

void I2cSendBit(int bit) {
    I2cSdaDrive();
    bit ? SetPin(kSdaPin) : ClrPin(kSdaPin);
    SetPin(kSclPin);
    I2cDelay();
    ClrPin(kSclPin);
    I2cDelay();
}

void I2cStart() {
    I2cSdaDrive();
    SetPin(kSdaPin);
    I2cDelay();
    SetPin(kSclPin);
    I2cDelay();
    ClrPin(kSdaPin);
    I2cDelay();
    ClrPin(kSclPin);
    I2cDelay();
}

void I2cStop() {
    I2cSdaDrive();
    ClrPin(kSclPin);
    I2cDelay();
    ClrPin(kSdaPin);
    I2cDelay();
    SetPin(kSclPin);
    I2cDelay();
    SetPin(kSdaPin);
    I2cDelay();
}

uint8_t I2cReadByte() {
    I2cSdaRelease();
    uint8_t byte = 0;
    for (int i = 0; i < 8; ++i) {
        SetPin(kSclPin);
        I2cDelay();
        byte = static_cast<uint8_t>(byte << 1 | INPIN(kSdaPin));
        ClrPin(kSclPin);
        I2cDelay();
    }
    return byte;
}

void I2cSendBits(int byte) {
    for (int bit = 7; bit >= 0; --bit) I2cSendBit(byte >> bit & 1);
}

void I2cNoAck() {
    I2cSdaRelease();
    ClrPin(kSdaPin);
    SetPin(kSclPin);
    I2cDelay();
    ClrPin(kSclPin);
    DelayUs(2);
}
