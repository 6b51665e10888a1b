// mcu32_uartboot_bmi: Cortex-M0 microcontrollers programmed through their ROM boot loader on
// UART1. At 9600 Bd the program sends the ROM a RAM loader, switches to 312500 Bd and drives the
// loader with 16-byte frames to program, read, verify, blank-check and erase the flash from
// offset 0x1000 in 256-byte blocks. The boot-mode index, the 16-bit word that selects how the
// chip starts, is written through the loader or over SWD bit-banged on target lines 2, 3, 4
// and 6, which also reads it. Every handler is one power cycle.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kUserOffset = 0x1000, kBlockBytes = 256;
constexpr int kRecvPolls = 5000000;

// --- the serial link (boot_link.cpp) ---
void BootSendByte(uint8_t b);
// A byte within the poll budget; none gives "UART timeout!!!" and (0, 0, 0).
uint8_t BootRecvByte();
// A received byte, shown at the LCD position, that must be value; another gives (0, 0, 0).
void Expect(int position, uint8_t value);

// --- power (power.cpp) ---
// Lines 0 and 1 to the UART, 2 input (SWDIO in), 3, 4 and 6 outputs (SWDIO out, SWCLK, drive).
void InitUartPins();
// The boot connect: the ROM's handshake, the loader's download and its ready byte at 312500.
void TargetPowerOn();
void TargetPowerOff();

// --- the loader's frames (handlers.cpp) ---
// A frame as given, its byte 15 made the XOR of bytes 1 to 14, after the 9-pass spin.
void SendRawFrame(std::array<uint8_t, 16> frame);
// The 16-byte frame of command at offset (address 0x10000000 + offset) with args at bytes 6-14,
// after the 9-pass spin; the XOR of bytes 1 to 14 ends it.
void SendFrame(uint8_t command, uint32_t offset, const uint8_t* args = nullptr, int count = 0);

// --- SWD on target GPIO lines (swd_gpio.cpp) ---
void SwdWrite(uint8_t request, uint32_t data);
uint32_t SwdRead(uint8_t request);
// Power, a line reset and the IDCODE, which must be the SW-DP's 0x0BB11477.
void SwdConnect();
void MemWrite(uint32_t address, uint32_t value);
uint32_t MemRead(uint32_t address);

// --- handlers ---
void Program();
void Read();
void Verify();
void BlankCheck();
void Erase();
void LoadBmiAsc();
void ReadBmiSwd();
void LoadBmiSwd();
