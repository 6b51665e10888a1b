// The Cortex-M flash program for the controller at 0x40023C00 over SWD: main flash, option
// bytes, read protection and the OTP area. The dual-bank program and its single-bank variants
// share this code; each program states its variant.
#pragma once

#include <cstdint>

struct CortexmFlashVariant {
    bool dualBank;       // range start..end, option byte 4, the second bank's write protection
    bool strictPowerUp;  // CTRL/STAT must read exactly 0xF0000000 after the power-up request
};
extern const CortexmFlashVariant FlashVariant;  // defined by each program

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

// Handlers (the operation table's order).
void ReadId();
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
void PowerOnConnect();  // TargetPowerOn and SwdConnectHalt with the variant's check
void Unlock();
void OptionUnlock();
void Poll(uint32_t reg, uint32_t mask, int n);  // 14000 reads until (reg & mask) == 0
void LongPoll(int n, int delayUs, int limit);   // SR busy or error flags

// A data area in whole blocks: buffer offsets [start, end) of buffer area bufArea are the
// target addresses base + offset.
struct FlashArea {
    uint32_t base;
    int64_t start;
    int64_t end;
    int blockBytes;
    int bufArea;
};
// The main flash of the variant and the OTP area, checked against the buffer; FatalExit when
// unusable.
FlashArea MainArea();
FlashArea OtpArea();

// The handlers' work on one area, each one power cycle: Program (fetch, unlock, word writes),
// Read (block reads into the buffer), Verify against the buffer, and the blank check, which
// fails with the offset of the block instead of the word.
void ProgramArea(const FlashArea& area);
void ReadArea(const FlashArea& area);
void VerifyArea(const FlashArea& area);
void BlankArea(const FlashArea& area);
