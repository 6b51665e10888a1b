// The Cortex-M flash program for the flash controller at 0x40023C00 with its program/erase
// control register (PECR) and key pairs: main flash by half-pages, the data EEPROM at
// 0x08080000 by double words, the option words at 0x1FF80000 with their complements, and the
// chip erase through the read protection. Erased flash and EEPROM read 0.
#pragma once

#include <cstdint>

#include "cortexm_flash.h"

constexpr uint32_t kFlashBase = 0x08000000;
constexpr uint32_t kEepromBase = 0x08080000;
constexpr uint32_t kOptionBase = 0x1FF80000;  // read protection, user, two write protections
constexpr uint32_t kPecr = 0x40023C04, kPekeyr = 0x40023C0C, kPrgkeyr = 0x40023C10;
constexpr uint32_t kOptkeyr = 0x40023C14, kFlashSr = 0x40023C18;
// PECR: half-page programming of the program memory; double words to the data EEPROM.
constexpr uint32_t kPecrHalfPages = 0x40C, kPecrEepromDoubleWords = 0x416;
constexpr uint32_t kErasedZero = 0;

// Handlers (the operation table's order; ReadId is the layer's).
void Program();
void Read();
void Verify();
void BlankCk();
void Erase();
void EE_Prog();
void EE_Read();
void EE_Ver();
void EE_Blank();
void Opt_Write();
void Opt_Read();

// The key pairs of PECR (and the data EEPROM), of the program memory and of the option bytes.
void UnlockPecr();
void UnlockProgramMemory();
void UnlockOptions();
// SR after a half-page or double word: its posted reads until not busy, FailExit(1, 1, 1).
void WaitNotBusy();
