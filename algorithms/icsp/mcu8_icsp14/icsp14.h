// mcu8_icsp14: 8-bit microcontrollers with 14-bit program words over ICSP with VPP on MCLR:
// program memory from word 0 (ParamWords[0] x 256 + 256 words), the 256-byte data EEPROM,
// the four ID locations at 0x2000 and configuration words 1 and 2 at 0x2007 and 0x2008 reached
// through Load Configuration. Buffer: program word w at offset 2w (low byte, bits 13..8), the
// EEPROM at 0x1E000 (value, 0); progress and failures count EEPROM locations 0xF000 to 0xF0FF.
#pragma once

constexpr int kEepromAt = 0x1E000;
constexpr int kEepromFirst = 0xF000;
constexpr int kEepromBytes = 256;

// Powers the chip up into program mode with its address counter at word 0; supplies left on by
// an operation before are switched off first, so that the counter starts over.
void TargetPowerOn();
// TargetPowerOff and the note that the supplies are off.
void PowerOff();
// A size whose program memory would reach the EEPROM image in the buffer, or a negative one,
// ends the operation here, before the chip is touched.
void RequireSize();

// Load Configuration (the counter to 0x2000) with its frame of zeros.
void LoadConfiguration();
// The ID words and configuration words into the ConfigBlock, on a connection of their own.
void ReadConfigArea();
// The ID words and configuration words from the ConfigBlock, on a connection of their own.
void WriteConfigArea();
