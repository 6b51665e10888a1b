// mcu8_c2: 8-bit microcontrollers over the two-wire C2 interface, bit-banged on the logical
// pins (C2CK pin 4 with its drive enable pin 6, C2D pin 5 with its direction pin 7). The fixed
// 0x3E00-byte flash is reached through the flash programming interface (FPI) data register in
// 64-byte blocks; from the lock limit L = ParamBytes[2] << 8 | ParamBytes[3] upwards Program
// writes 0xFF and Verify and BlankCheck compare nothing. Every handler but ReadId is one power
// cycle.
#pragma once

#include <cstdint>

constexpr int kFlashBytes = 0x3E00;
constexpr int kBlockBytes = 64;
constexpr uint8_t kFpdat = 0xB4;  // the FPI data register

// Set when a FailExit returned (the AUTO blank-check retry): the wire does nothing more until
// the next TargetPowerOn, so no wait polls on and every walk ends.
extern int C2Failed;
// The lock limit, set by C2FpiInit.
extern int LockLimit;

// --- the wire (c2_wire.cpp) ---
void TargetPowerOn();
void TargetPowerOff();
void C2Reset();
uint8_t C2AddrRead();
void C2AddrWrite(uint8_t address);
uint8_t C2DataRead();
void C2DataWrite(uint8_t value);
// FailExit(a, b, c) with the wire stopped when it returns.
void C2Fail(int32_t a, int16_t b, int16_t c);

// --- the programming interface (c2_fpi.cpp) ---
void C2WaitOutReady();
void C2WaitInBusy();
// Writes command to FPDAT and takes its answer; one other than 0x0D gives FailExit(0, 0,
// failCode).
void FpiCommand(uint8_t command, int16_t failCode = 0);
void C2FpiInit();
// FPDAT selected, then the block command, its address and the 64-byte length.
void BlockSetup(uint8_t command, int address);

// --- handlers (handlers.cpp) ---
void ReadId();
void Read();
void BlankCheck();
void Program();
void Verify();
void Erase();
void Security();
