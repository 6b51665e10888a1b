// The Cortex-M program whose flash is written by the chip's ROM IAP routine: its own SWD
// engine with timed bit cells and ABORT and SELECT before every access, core control through
// DHCSR, AIRCR, DCRSR and DCRDR, and the IAP calls with a command block and a breakpoint
// return trap in target RAM.
//
// In the AUTO blank-check retry FailExit returns: the failing step then marks the link failed
// (IapLinkFailed), every later transfer does nothing and every wait ends, so the handler comes
// to its end at once.
#pragma once

#include <cstdint>

#include "swd_request_byte.h"

constexpr uint32_t kIdcode = 0x2BA01477;
// Target RAM of the calls.
constexpr uint32_t kCommandBlock = 0x02000008, kParams = 0x0200000C, kReturnTrap = 0x02000020;
constexpr uint32_t kResults = 0x02000030, kDataBuffer = 0x02000050, kStackTop = 0x02000600;
constexpr uint32_t kIapEntry = 0x03000206;
constexpr uint32_t kCoreClockKhz = 12000;
// IAP commands and the blank check's "sector not blank".
constexpr uint32_t kIapPrepare = 50, kIapCopy = 51, kIapErase = 52, kIapBlankCheck = 53;
constexpr uint32_t kIapCompare = 56, kIapSectorNotBlank = 8;

extern int IapLinkFailed;

// Engine.
void SwdLineReset();
void SwdJtagSwitch();
uint32_t SwdReadIdcode();
uint32_t SwdRead(uint8_t request);
void SwdWrite(uint8_t request, uint32_t data);
void SwdWriteTriple(uint8_t request, uint32_t select, uint32_t data);
uint32_t SwdReadTriple(uint8_t request, uint32_t select);
void SwdMemWrite32(uint32_t addr, uint32_t value);
uint32_t SwdMemRead32(uint32_t addr);

// Core control.
void CoreDebugEnable();
void CoreHalt();
void CoreReset();
void CoreRun();
bool CoreHalted();
void CoreRegWrite(uint32_t reg, uint32_t value);
void SwdConnect();
void CoreSetup();

// IAP; each returns the routine's status.
uint32_t IapCall(uint32_t command);
uint32_t IapPrepareSectors(uint32_t first, uint32_t last);
uint32_t IapEraseSectors(uint32_t first, uint32_t last);
uint32_t IapBlankCheckSectors(uint32_t first, uint32_t last);
uint32_t IapCompare(uint32_t flash, uint32_t ram, uint32_t count);

// FailExit, and the link marked failed when it returns.
void Fail(int32_t a, int16_t b, int16_t c);

void TargetPowerOn();
void TargetPowerOff();
