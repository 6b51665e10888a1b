// The I2C bus bit-banged on logical target pins: pin 4 SCL, pin 5 SDA, pin 7 the direction of
// the SDA line buffer (high while the board drives SDA, low while it reads it). Each bit takes
// two bit delays; the delay comes from SpeedClass.
#pragma once

#include <cstdint>

constexpr unsigned kSclPin = 4, kSdaPin = 5, kSdaDirPin = 7;

// d, half a clock period in microseconds.
extern int I2cBitDelay;

// SpeedClass 0 gives 0, 1 gives 5, 2 gives 10; another value leaves the delay.
void I2cSetBitDelay();
// Pins 7, 4 and 5 to output.
void I2cPinsOutput();
// SDA towards the chip (output mode, pin 7 high) or towards the board (input mode, pin 7 low).
void I2cSdaDrive();
void I2cSdaRelease();
void I2cDelay();

void I2cSendBit(int bit);
void I2cStart();
void I2cStop();
uint8_t I2cReadByte();
// Eight I2cSendBit calls, most significant bit first (the byte without its acknowledge).
void I2cSendBits(int byte);
// The ninth clock of a read with no acknowledge: SDA left to the pull-up, then 2 us.
void I2cNoAck();
