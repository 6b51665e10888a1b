// mcu16_uartboot_loader: a 16-bit microcontroller whose serial boot ROM takes a flash loader
// into RAM. At 4800 bit/s the program synchronises with the ROM and downloads the loader, then
// talks to the loader at 38400 bit/s: it erases, blank-checks, programs and reads the 64-KiB
// flash at 0xFF0000 in 512-byte blocks, each sent with its CRC-16. The line is the single-wire
// one of the boot-ROM programs (direction line 6).
//
// The loader's commands (addresses three bytes, low byte first): 0x08 program block (address,
// then 512 bytes and the CRC, high byte first), 0x28 read block (address; 512 bytes and two
// more come back), 0x48 blank check and 0x38 erase (of the flash at 0xFF0000), 0xE8 ready. It
// answers '0' when it has taken a command and '1' when it is done.
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr uint32_t kFlashStart = 0xFF0000, kFlashSize = 0x10000, kBlockSize = 512;
constexpr uint32_t kLoaderAddress = 0x000190;
constexpr size_t kLoaderSize = 920;

// The loader image, downloaded unchanged.
extern const std::array<uint8_t, kLoaderSize> TargetLoader;

// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final exclusive or.
uint16_t Crc16(std::span<const uint8_t> bytes);

// --- the link and the connection (connect.cpp) ---
extern int Connected;
extern uint8_t SyncAnswer;
void TargetPowerOn();
// False when a step was refused (its FailExit returned).
bool LoaderDownload();
void TargetPowerOff();
// TargetPowerOn and LoaderDownload unless connected; false when either failed and its FailExit
// returned (the AUTO blank-check retry): the handler then sends nothing more.
bool Connect();
void SendByte(uint8_t byte);
uint8_t Recv();
// One byte that must be expected: another sends "Synchronous Failed !" and fails with (it, 0, 0).
void Ack(uint8_t expected);

// --- handlers ---
void ReadId();
void BlankCheck();
void Program();
void Verify();
void Erase();
void Security();
