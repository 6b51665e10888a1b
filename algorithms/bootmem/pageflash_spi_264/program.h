// pageflash_spi_264: page-buffered serial flash set up for 264-byte pages, on the board's SPI
// controller with its chip select on logical pin 0. Data goes page by page into the chip's
// buffer 1 (0x84) and from there into a main-memory page (0x88); besides the array it handles
// the sector protection register, the sector lockdown register and the 64 user bytes of the
// security register. Every handler is one power cycle.
#pragma once

#include <cstdint>
#include <initializer_list>

constexpr int kPageBytes = 264;
constexpr int kPieceBytes = 4096;  // the unit of the data transfers and of progress
constexpr unsigned kChipSelectPin = 0;

// Supplies, lines, the SPI controller and the chip's page-size check.
void TargetPowerOn();
// The SWD engine's power-down: every level to 0, supplies 1 and 2 off, 20 ms.
void TargetPowerOff();

// Raise or lower a logical pin 0 to 7; any other ends the operation with FailExit(0, 0, 0).
void ChipSelectHigh(unsigned pin);
void ChipSelectLow(unsigned pin);
// Chip select low, the bytes, chip select high.
void Frame(std::initializer_list<uint8_t> bytes);
// After a program, erase or register write: the status (0xD7) read every 10 us until ready;
// still busy at the 40001st read: FailExit(1, status, 1).
void FlashWaitReady();
// After a block erase: every 100 us; still busy at the 4001st read: FailExit(0, status, 0).
void BlockEraseWaitReady();

void ReadId();
void Program();
void Read();
void Verify();
void Erase();
void BlankCheck();
void Protect();
void Sector_Lockdown();
void Prog_Sec_Reg();
void Read_Sec_Reg();
void Verify_Sec_Reg();
