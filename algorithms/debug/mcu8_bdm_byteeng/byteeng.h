// mcu8_bdm_byteeng: 8-bit microcontrollers over background debug through the FPGA's byte
// engine (bdm_byte_engine.h): flash phrases and EEPROM bytes through the command-register
// flash module at 0x3020, the internal clock's trim searched (or taken from the chip) and
// stored by Erase. Every handler is one power cycle.
#pragma once

#include <cstdint>

#include "bdm_handlers.h"

// Flash module registers and commands.
constexpr uint32_t kFclkdiv = 0x3020, kFccobix = 0x3022, kFstat = 0x3026, kFprot = 0x3028;
constexpr uint32_t kEeprot = 0x3029, kFccobHi = 0x302A, kFccobLo = 0x302B;
constexpr uint8_t kProgramPhrase = 0x06, kEraseAll = 0x08, kProgramEeprom = 0x11;
// The clock: 0x3039 divides it (0x20 while a trim is measured), 0x303A the trim, 0x303B bit 0
// the fine trim.
constexpr uint32_t kClockControl = 0x3039, kTrim = 0x303A, kFineTrim = 0x303B;
constexpr uint32_t kConnectRegister = 0x3030, kEepromSelect = 0x1823;
// Memory.
constexpr uint32_t kLowFlashFrom = 0x1040, kLowFlashEnd = 0x3000, kLowFlashWord0 = 0x3200;
constexpr uint32_t kEepromStart = 0x3100, kMapEnd = 0x10000;
constexpr uint32_t kNvFineTrim = 0xFF6E, kNvTrim = 0xFF6F, kSecurityByte = 0xFF7F;
constexpr uint32_t kConfigPhrase = 0xFF78, kTrimPhrase = 0xFF68;

// Working values (connect.cpp).
extern int WantedCount;  // the sync count the trim search wants, 16000000 / the frequency

// Refused before the target is touched: the ranges the walks could not end on or that leave
// the map, a frequency the connect would divide by.
void CheckParams();
void TargetPowerOn();
void BdmSync();
void TargetPowerOff();
// The fine trim and the trim to store: from the chip (ConfigBlock byte 2 non-zero) or the one
// searched; the clock then runs on it.
void TrimSearch(uint8_t& fine, uint8_t& trim);
