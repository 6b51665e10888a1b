// The I2C serial EEPROM programs: the image in area 0 from address 0 (chip address = buffer
// address), every byte read with its own random read, pages written in 512-byte pieces and each
// write cycle closed by a stop and the acknowledge poll. eeprom_i2c_addr8 and eeprom_i2c_addr16
// share this code; each program states its form and has its own power-up, byte write with
// acknowledge and acknowledge poll, and Program.
#pragma once

#include <cstdint>

struct EepromVariant {
    int addressBytes;  // 1: address bits 8 and up travel in bits 1-3 of the device byte
    bool sizeFromEnd;  // the size is area 0's end + 1 (else area 0's length)
    bool readGap;      // a bit delay between the device byte for reading and the data
    int64_t maxSize;   // the bytes the address bytes (and device-byte bits) reach
};
extern const EepromVariant EepromForm;  // defined by each program

constexpr int kPieceBytes = 512;  // the page write takes its data in pieces of this size

// Each program's own. TargetPowerOn runs once per program run (InitDone); the chip stays
// powered and nothing powers it off.
void TargetPowerOn();
void I2cWriteByte(int byte);  // the eight bits and the chip's acknowledge
void I2cAckPoll();            // the end of a write cycle
void Program();

// The size of the image; one that is negative or beyond maxSize (the addresses would leave the
// chip's device byte, or wrap onto its start) is refused before the chip is touched.
int64_t EepromSize();
// 0xA0 with address bits 8 and up in bit 1 upward (one address byte), or 0xA0.
uint8_t DeviceByte(uint32_t address);
// Start, the device byte for writing and the address bytes.
void WriteAddress(uint32_t address);
// Page write with pages of pageBytes: each 512-byte piece in whole pages, the last page cut at
// the size. A page size that does not divide 512 is refused before the chip is touched.
void PageWrite(int pageBytes);

void Read();
void Verify();
void BlankCheck();
