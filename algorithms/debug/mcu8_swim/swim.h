// mcu8_swim: 8-bit microcontrollers over the SWIM single wire, one bit at a time through the
// FPGA's SWIM engine (framework/engines/swim.h): program flash from 0x8000, data EEPROM from
// 0x4000, the option bytes and the read-out protection. Every handler is one power cycle.
#pragma once

#include <cstdint>

// Target addresses.
constexpr uint32_t kFlashStart = 0x8000, kEepromStart = 0x4000, kRopByte = 0x4800;
constexpr uint32_t kSwimCsr = 0x7F80, kDmCsr2 = 0x7F99;
constexpr uint32_t kFlashCr2 = 0x505B, kFlashNcr2 = 0x505C, kFlashIapsr = 0x505F;
constexpr uint32_t kFlashPukr = 0x5062, kFlashDukr = 0x5064;
constexpr uint8_t kIapsrWrPgDis = 0x01, kIapsrEop = 0x04;

// Set when FailExit returned (the AUTO blank-check retry): the wire does nothing more until the
// next SwimActivate, and the walks stop.
extern int SwimFailed;

// --- the wire (swim_wire.cpp) ---
void SwimActivate();
void TargetPowerOff();
void SwimCommand(int frame);  // 5-bit frame: header, command, parity
void SwimByte(int value);
void SwimSendBit(int bit);
void SwimInit();
void SwimWriteByte(uint32_t address, int value);
uint8_t SwimReadByte(uint32_t address);
void SwimAddress(uint32_t address);  // three bytes, bits 23-16 first
// Waits for a data frame of the target's: false after 5000 polls of pollUs each.
bool SwimWaitFrame(int pollUs, uint8_t& status);
constexpr int kSrst = 0x00, kRotf = 0x03, kWotf = 0x05;

// --- option bytes (option_bytes.cpp) ---
void OptionSetup();
void ReadOptionBytes();
void DefaultOptionBytes();

// --- handlers ---
void Program();
void Read();
void Verify();
void Erase();
void BlankCheck();
void Option_Bytes();
