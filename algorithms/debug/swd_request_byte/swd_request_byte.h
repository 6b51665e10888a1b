// The SWD request as one byte sent most significant bit first (start, APnDP, RnW, A2, A3,
// parity, stop, park), and the SWD lines on the engine window, which the ROM-IAP and SROM
// programs' own engines share: each bit goes out and comes in through the engine's own bit
// cell.
#pragma once

#include <cstdint>

#include "framework/engines/swd.h"
#include "framework/framework.h"

// The SWD requests of these engines as their bytes.
constexpr uint8_t kReqAbortWrite = 0x81, kReqIdcodeRead = 0xA5, kReqSelectWrite = 0x8D;
constexpr uint8_t kReqCtrlStatWrite = 0x95, kReqRdbuffRead = 0xBD, kReqCswWrite = 0xC5;
constexpr uint8_t kReqTarWrite = 0xD1, kReqDrwWrite = 0xDD, kReqDrwRead = 0xF9;

// The engine bytes of the lines.
inline void SwdClockLine(int level) {
    GBankAddr.Write8(engine::swd::SWCLK, static_cast<uint8_t>(level));
}
inline void SwdDriveLine(int on) {
    GBankAddr.Write8(engine::swd::SWDIO_DRIVE, static_cast<uint8_t>(on));
}
inline void SwdOutLine(int bit) {
    GBankAddr.Write8(engine::swd::SWDIO_OUT, static_cast<uint8_t>(bit & 1));
}
inline int SwdInLine() {
    return GBankAddr.Read8(engine::swd::SWDIO_IN) & 1;
}

// SWDIO driven, then the eight bits of request, most significant first, each by cell.
void SwdSendRequestByte(uint8_t request, void (*cell)(int bit));

// The request byte, SWDIO released, the turnaround cell and the three acknowledge bits (least
// significant first), each read by inCell; returns the acknowledge.
uint32_t SwdRequestAck(uint8_t request, void (*outCell)(int bit), int (*inCell)());
