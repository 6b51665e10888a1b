// The SPI NOR layer: how every SPI NOR program reaches its chip (the SPI controller through the
// framework's SPI calls, chip selects as GPIO bits, one command per chip-select cycle, the
// status register polled by busy-reading) and the page loops they share.
#pragma once

#include <cstdint>
#include <initializer_list>

constexpr int kNorBlock = 256;
constexpr int kNorChunk = 0x100000;  // GetBuf piece of the program and verify loops
constexpr int kNorPutChunk = 0x200000;

// 1 once TargetPowerOn ran in the programs that say so; ReadId powers only while it is 0.
extern int InitDone;

// Chip selects: pin 2 (GPH6) of the single device or Device1, pin 3 (GPH7) of Device2.
void CsLow();
void CsHigh();
void Cs2Low();
void Cs2High();

// Pins 4 to 6 to the SPI controller, pins 3 and 2 as outputs.
void NorPinsSetup();
// DeviceOpen(2), mode 0, and the clock of SpeedClass (12 MHz, 5 MHz, 1 MHz; else unchanged).
void NorSpiOpen();

// Chip select low, the bytes, chip select high.
void NorFrame(std::initializer_list<uint8_t> bytes);
void NorWriteEnable();
// The first byte clocked in after a one-byte command (0x05, 0x35, ...), in its own frame.
uint8_t NorReadRegister(uint8_t command);

void NorProgramWait(uint32_t pageAddress);
void NorEraseWait(int intervalMs, int total, int limit);
void NorStatusWrite(std::initializer_list<uint8_t> bytes);

// The address in addressBytes bytes, most significant first, inside an open frame.
void NorSendAddress(uint32_t address, int addressBytes);

// Fast read (0x0B) with 3 or 4 address bytes and the dummy byte; the chip select stays low
// until NorArrayReadEnd (chip select high, 10 us).
void NorArrayReadBegin(uint32_t address, int addressBytes);
void NorArrayReadEnd();

// The loops over [start, end) of one buffer area, reading blocks from an open array read;
// progressTotal is the area length. Verify and blank check fail on the first difference.
void NorVerifyLoop(uint32_t start, uint32_t end, int area, int progressTotal);
void NorBlankCheckLoop(uint32_t start, uint32_t end, int progressTotal);
void NorReadLoop(uint32_t start, uint32_t end, int area, int progressTotal);

// Supply 1 and 2 levels to 0, supply 1 off, 20 ms (supplies 0 and 2 stay on).
void TargetPowerOff();
