// The Cortex-M0 flash program for the half-word flash controller at 0x40022000: main flash in
// 16-bit half-words, erase through the read protection, and the option half-words at
// 0x1FFFF800 with their complements, checked after a write in a new power cycle.
#pragma once

#include <cstdint>

#include "cortexm_flash.h"

// Target addresses.
constexpr uint32_t kFlashBase = 0x08000000;
constexpr uint32_t kOptionBase = 0x1FFFF800;  // half-words: RDP, user, data 0, data 1, WRP0..3
// Flash controller registers.
constexpr uint32_t kFlashKeyr = 0x40022004, kFlashOptKeyr = 0x40022008;
constexpr uint32_t kFlashSr = 0x4002200C, kFlashCr = 0x40022010;
constexpr uint32_t kFlashObr = 0x4002201C, kFlashWrpr = 0x40022020;
// SR: busy, programming error, write-protection error and end of operation.
constexpr uint32_t kSrBusyErrorsEop = 0x35, kSrEop = 0x20;
// CR values, each with OPTWRE kept where the option bytes are written.
constexpr uint32_t kCrProgram = 0x1, kCrOptionProgram = 0x210, kCrOptionErase = 0x220;
constexpr uint32_t kCrOptionEraseStart = 0x260;
// CSW: 16-bit single accesses.
constexpr uint32_t kCswHalfword = 0x23000041;

// Handlers (the operation table's order; ReadId is the layer's).
void Program();
void Read();
void Verify();
void Erase();
void BlankCheck();
void Option_Byte();
void Option_Read();

// KEYR keys, then SR until not busy (14000 reads, FailExit(0, SR, 0)).
void Unlock();
// OPTKEYR keys, then CR until the option write is enabled (14000 reads, FailExit(0, CR, 0)).
void OptionUnlock();
// One option half-word programmed: value in the lane of its address, then SR until the end
// of the operation (40000 reads, FailExit(0, SR, 0)).
void OptionWriteHalfword(uint32_t addr, uint32_t value);
// The option bytes erased (own power cycle): the chip is left at read-protection level 1.
void EraseOptionBytes();
// The option erase started by CR and its end awaited with 1 µs between SR reads.
void StartOptionErase();
// The word that puts an option byte with its complement in the lane of its address.
uint32_t OptionLaneWord(uint32_t addr, uint8_t value);
