// The SWD host that the Cortex-M programs use: every bit written to the FPGA's SWD engine
// bytes, the DP/AP transfers with their retry budget and failure codes, the cached SELECT,
// 32-bit memory access through AP 0, power-up with line reset and switch sequence, connect
// with debug power-up, halt and reset, and power-down.
//
// A program that needs its own TargetPowerOn, TargetPowerOff or SwdConnectHalt defines it
// itself: each lives in its own object of this library, so the program's definition replaces
// it at link time. The retry budget and the power-up check are settings, not copies.
#pragma once

#include <cstdint>

// DP registers (byte addresses).
constexpr uint32_t kDpIdcode = 0x0, kDpAbort = 0x0, kDpCtrlStat = 0x4, kDpSelect = 0x8;
// AP 0 registers (bank in bits 7..4).
constexpr uint32_t kApCsw = 0x00, kApTar = 0x04, kApDrw = 0x0C, kApIdr = 0xFC;
// System control space and the target family's debug freeze register.
constexpr uint32_t kDhcsr = 0xE000EDF0, kDemcr = 0xE000EDFC, kAircr = 0xE000ED0C;
constexpr uint32_t kDbgFreeze = 0xE0042008;
// CSW: 32-bit single accesses, and 32-bit with address increment for block reads.
constexpr uint32_t kCswSingle = 0x23000042, kCswBlock = 0x23000052;

// Transfer kinds, the first value of the transfer failures.
enum SwdTransferKind : int { kSwdDpWrite = 1, kSwdDpRead = 2, kSwdApRead = 3, kSwdApWrite = 4 };

// Settings of the program (before the first transfer).
extern int SwdRetryBudget;    // WAIT/FAULT answers one transfer accepts: 10000
extern int SwdStrictPowerUp;  // 1: CTRL/STAT must read exactly 0xF0000000 after power-up

// State.
extern uint32_t SelectCache;  // last value written to SELECT; 0 after TargetPowerOn
// Set when a transfer or the connect failed and FailExit returned (the AUTO blank-check
// retry): every later transfer until the next TargetPowerOn returns 0 without clocking.
extern int SwdLinkFailed;

void SwdClock();
void SwdSendBits(uint32_t value, int count);  // LSB first, one clock each
void SwdSendBits16(uint32_t value);
void SwdIdleClocks();  // SWDIO driven low, 8 clocks

void SwdDpWrite(uint32_t addr, uint32_t data);
uint32_t SwdDpRead(uint32_t addr);
uint32_t SwdApRead(uint32_t addr);  // posted: returns the previous AP read's result
void SwdApWrite(uint32_t addr, uint32_t data);
uint32_t SwdReadIdcode();

void SwdMemWrite32(uint32_t addr, uint32_t value);
uint32_t SwdMemRead32(uint32_t addr);
void SwdMemWrite(uint32_t addr, uint32_t value);  // TAR and DRW, CSW as the last access set it
// Block read: CSW with increment, TAR, and the read that primes the posted pipeline; each
// SwdApRead(kApDrw) after it returns the next word.
void SwdBlockReadBegin(uint32_t addr);

void TargetPowerOn();
void TargetPowerOff();
void SwdConnectHalt();
