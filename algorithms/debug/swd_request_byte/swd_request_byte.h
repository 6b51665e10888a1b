// The SWD request as one byte sent most significant bit first (start, APnDP, RnW, A2, A3,
// parity, stop, park), which the ROM-IAP and SROM programs' own engines share: each bit goes
// out through the engine's own bit cell.
#pragma once

#include <cstdint>

// The SWD requests of these engines as their bytes.
constexpr uint8_t kReqAbortWrite = 0x81, kReqIdcodeRead = 0xA5, kReqSelectWrite = 0x8D;
constexpr uint8_t kReqCtrlStatWrite = 0x95, kReqRdbuffRead = 0xBD, kReqCswWrite = 0xC5;
constexpr uint8_t kReqTarWrite = 0xD1, kReqDrwWrite = 0xDD, kReqDrwRead = 0xF9;

// SWDIO driven, then the eight bits of request, most significant first, each by cell.
void SwdSendRequestByte(uint8_t request, void (*cell)(int bit));
