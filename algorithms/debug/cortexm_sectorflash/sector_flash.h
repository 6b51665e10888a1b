// The Cortex-M flash programs for the sector-flash controller at 0x40023C00 over SWD: main
// flash, option bytes, read protection and the OTP area with its lock words. The dual-bank
// program and its single-bank variants share this code; each program states its variant.
#pragma once

#include <cstdint>

#include "cortexm_flash.h"

struct SectorFlashVariant {
    bool dualBank;  // range start..end, option byte 4, the second bank's write protection
};
extern const SectorFlashVariant FlashVariant;  // defined by each program

// Target addresses.
constexpr uint32_t kFlashBase = 0x08000000;
constexpr uint32_t kOtpBase = 0x1FFF7800;
constexpr uint32_t kOtpLockBase = 0x1FFF7A00;
constexpr uint32_t kOptionWord0 = 0x1FFFC000, kOptionWord1 = 0x1FFFC008;
// Flash controller registers.
constexpr uint32_t kFlashKeyr = 0x40023C04, kFlashOptKeyr = 0x40023C08;
constexpr uint32_t kFlashSr = 0x40023C0C, kFlashCr = 0x40023C10;
constexpr uint32_t kFlashOptCr = 0x40023C14, kFlashOptCr1 = 0x40023C18;
constexpr uint32_t kSrBusy = 1u << 16, kSrBusyOrError = 0x100F3, kCrLocked = 1u << 31;
constexpr uint32_t kCrProgramWordsLocked = 0x80000201;  // lock, 32-bit words, PG in one write

constexpr int kMainBlockBytes = 4096;
constexpr int kOtpBlockBytes = 512;
constexpr int kOtpAreaBytes = 512;  // 0x1FFF7800 up to the lock words

// Handlers (the operation table's order; ReadId is the layer's).
void Program();
void Read();
void Verify();
void BlankCk();
void Erase();
void Option_Byte();
void OTP_Prog();
void OTP_Read();
void OTP_Veri();
void OTP_Blank();
void OTP_Lock();

// Routines with their own power cycle.
void ReadOptionInfo();
void RaiseReadProtection();

// Steps shared by the handlers.
void Unlock();
void OptionUnlock();
void Poll(uint32_t reg, uint32_t mask, int n);  // 14000 reads until (reg & mask) == 0
void LongPoll(int n, int delayUs, int limit);   // SR busy or error flags

// Unlock, then CR: lock, 32-bit words and PG in one write; words by plain writes.
extern const ProgramSteps kWordProgramming;

// The main flash of the variant and the OTP area, checked against the buffer; FatalExit when
// unusable.
FlashArea MainArea();
FlashArea OtpArea();
