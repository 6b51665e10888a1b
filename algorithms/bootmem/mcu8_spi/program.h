// mcu8_spi: 8051-family flash microcontrollers over their SPI serial programming: reset held
// high (pin 3), the target clock from the board's synthesizer, four-byte instructions on the SPI
// controller. Area 0 holds 12 KiB of code flash (64-byte pages) and then the data EEPROM
// (32-byte pages) up to its length; the 64-byte user signature sits right behind, from buffer
// address 0x3800. ConfigBlock byte 0 holds the lock bits, byte 2 the user fuses.
#pragma once

#include <cstdint>

constexpr uint32_t kCodeBytes = 0x3000;
constexpr int kCodePage = 64, kEepromPage = 32, kUserSignatureBytes = 64;
constexpr int64_t kUserSignatureAddress = 0x3800;

// Supplies, reset, the 8 MHz target clock and the SPI controller; every handler then sends the
// programming enable (its answer is not examined).
void TargetPowerOn();
// The SPI NOR layer's: supply 1 and 2 levels to 0, supply 1 off, 20 ms.
void TargetPowerOff();
void ProgrammingEnable();

// A four-byte instruction; the read form returns the byte clocked in with the fourth.
void Instruction(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
uint8_t ReadInstruction(uint8_t b0, uint8_t b1, uint8_t b2);
// The three bytes of a page instruction: command, address / 256, then address AND 0xC0 for a
// code page, AND 0xE0 for an EEPROM page.
void CodePageHead(uint8_t command, uint32_t address);
void EepromPageHead(uint8_t command, uint32_t address);

void ChipErase();       // 20 ms
void WriteUserFuses();  // ConfigBlock byte 2, 5 ms
void WriteLockBits();   // ConfigBlock byte 0, 10 ms
uint8_t ReadUserFuses();
uint8_t ReadLockBits();

void ReadId();
void Program();
void Read();
void Verify();
void Erase();
void BlankCheck();
void Program_sgn();
void read_sgn();
void Verify_sgn();
void Security();
