// mcu16_jtag: 16-bit microcontrollers with a 24-bit address space (JTAG IDCODE bits 11..0 are
// 0x083), flash at 0xC00000, reached through the debug-command register of the JTAG port on
// the FPGA's JTAG engine. Flash commands are address and data writes; password sequences lift
// the read and write protection; Protect writes the two security pages. Area 0 runs from 0 to
// its length in 4 KiB blocks and never touches the offsets 0xF000 to 0xFFFF. Every handler is
// one power cycle.
#pragma once

#include <cstdint>

// --- the JTAG link (jtag_link.cpp) ---
// Set when a ready wait failed and FailExit returned (the AUTO blank-check retry): every later
// command until the next TargetPowerOn returns 0 without clocking, so that no loop runs on.
extern int JtagLinkFailed;

void JtagClock();
uint32_t JtagShiftIr(uint32_t value, int n);
uint32_t JtagShiftDr(uint32_t value, int n);
void JtagCmdWrite(uint32_t code, uint32_t data, int n);
uint16_t JtagCmdRead(uint32_t code, int n);

// Debug commands.
enum : uint32_t {
    kCmdConnect = 0,
    kCmdAddress = 1,
    kCmdReadStep = 3,
    kCmdWrite = 4,
    kCmdRead = 5,
    kCmdStatus = 11,
    kCmdDebugMode = 14,
};

// --- the debug session (connect.cpp) ---
constexpr uint32_t kFlashBase = 0xC00000;
// The ConfigBlock word of bytes byte and byte + 1 (low byte first).
uint16_t ConfigWord(int byte);
// address := data (command 1, then command 4).
void Assign(uint32_t address, uint16_t data);
// The 3-bit control register, then the debug-command instruction.
void OpenDebugPort();
// Two status reads; the second tells whether the chip is protected ("Chip is protected").
void ReportProtection();
constexpr uint16_t kStatusProtected = 0x80;  // in the status word of command 11
void JtagConnect();
void FlashPasswordUnlockRead();
void FlashPasswordUnlockWrite();
// Command 1 with the flash status, then status reads until (status & mask) is 0; the 40000th
// read still busy fails with (1, 1, failValue), or (1, 1, status) when failValue is negative.
uint16_t BusyPoll(uint16_t mask, int failValue = -1);

// --- power (power.cpp) ---
void TargetPowerOn();
void TargetPowerOff();

// --- area 0 (memory.cpp) ---
constexpr int kBlockBytes = 4096;
constexpr int64_t kGapStart = 0xF000, kGapEnd = 0x10000;
// Area 0's length, checked before the target is touched: FatalExit for a length the block
// loops could not end on (not whole 4 KiB blocks, or ending inside 0xF000-0xFFFF) or one
// beyond the buffer.
int64_t AreaBytes();

// --- handlers ---
void ReadId();
void Program();
void Read();
void Verify();
void Erase();
void BlankCheck();
void Protect();
