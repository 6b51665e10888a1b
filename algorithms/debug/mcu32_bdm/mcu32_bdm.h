// mcu32_bdm: 32-bit microcontrollers over background debug through the FPGA's byte engine
// (bdm_byte_engine.h), with 24-bit addresses: flash longwords through the byte-wide flash
// module at 0xFF9820, the internal clock's trim searched (or taken from the chip) and stored by
// Erase. It connects once per process and leaves the target powered after success; every
// failure powers it off first.
#pragma once

#include <cstdint>

#include "bdm_handlers.h"

// Flash module registers and commands.
constexpr uint32_t kFcdiv = 0xFF9820, kFprot = 0xFF9824, kFstat = 0xFF9825, kFcmd = 0xFF9826;
constexpr uint8_t kProgramLong = 0x20, kMassErase = 0x41;
// Reserved bytes: 0x3FC-0x3FD (written 0xFF), the fine trim 0x3FE, the trim 0x3FF, the
// security byte 0x40F (low bits 10 leave the chip open).
constexpr uint32_t kTrimLong = 0x3FC, kNvFineTrim = 0x3FE, kNvTrim = 0x3FF;
constexpr uint32_t kSecurityLong = 0x40C, kSecurityByte = 0x40F;
// Debug status: ready, ready but secured.
constexpr uint8_t kStatusReady = 0x85, kStatusSecured = 0x87, kSecuredBit = 0x02;

// Working values (connect.cpp).
extern int FlashDivider;
extern int WantedCount;  // the sync count the trim search wants, 8000000 / the frequency

// Refused before the target is touched: lengths the longword walks could not end on, a
// frequency the connect would divide by, a speed class without clock values.
void CheckParams();
// Once per process: later calls return at once.
void TargetPowerOn();
void BdmSync();
// Before every failure: the target powered down, the connection forgotten.
void TargetPowerOff();
// TargetPowerOff, then FailExit.
void Fail(int32_t a, int b, int c);

// The 32-bit core's commands.
void WriteByte32(uint32_t address, int value);
void WriteLong(uint32_t address, const uint8_t (&bytes)[4]);
uint8_t ReadByte32(uint32_t address);
uint8_t Status();
void Control(uint8_t command, int value);  // 0x0D, 0x0E or 0x0F and its byte

// The clock registers receive the speed class's values at the start of Program, Verify, Read
// and BlankCheck.
void SpeedClassClock();
// The fine trim and the trim Erase stores: taken from the chip (chipFine, chipTrim when
// fromChip) or searched; the clock then runs on the trim.
void TrimSearch(bool fromChip, uint8_t chipFine, uint8_t chipTrim, uint8_t& fine, uint8_t& trim);
