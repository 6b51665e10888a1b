// The Cortex-M0 program flashed through the chip's supervisory ROM (SROM) system calls: its
// own SWD engine with undelayed bit cells, the acquire after a reset pulse, the calls through
// SYSREQ and SYSARG with a parameter block in target RAM, and the handlers.
//
// In the AUTO blank-check retry FailExit returns: the failing step then marks the link failed
// (SromLinkFailed), every later transfer does nothing and every loop ends, so the handler comes
// to its end at once.
#pragma once

#include <cstdint>

#include "swd_request_byte.h"

constexpr uint32_t kIdcode = 0x0BB11477;
constexpr uint32_t kSysreq = 0x40000004, kSysarg = 0x40000008, kTestMode = 0x40030014;
constexpr uint32_t kParamBlock = 0x20000100, kLatchCount = 0x20000104, kLatchData = 0x20000108;
constexpr uint32_t kProtectionRows = 0x0FFFF000, kModeWord = 0x0FFFF07C;
constexpr uint32_t kRowBytes = 128;

extern int SromLinkFailed;

struct IdcodeRead {
    uint32_t ack, code;
    int parityBit, parity;  // received and computed
};

void SwdLineReset();
IdcodeRead SwdReadIdcode();
uint32_t SwdRead(uint8_t request);
void SwdWrite(uint8_t request, uint32_t data);
void SwdMemWrite(uint32_t addr, uint32_t value);
uint32_t SwdMemRead(uint32_t addr);

void SwdAcquire();
// The call's SYSREQ value written after SYSARG; SromWait's result.
uint32_t SromCall(uint32_t sysarg, uint32_t sysreq);
uint32_t SromWait();
void SromEraseAll();

// FailExit, and the link marked failed when it returns.
void Fail(int32_t a, int16_t b, int16_t c);

void TargetPowerOn();
void TargetPowerOff();
