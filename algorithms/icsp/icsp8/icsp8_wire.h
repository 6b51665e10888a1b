// The 8-bit ICSP wire: 6-bit commands (least significant bit first) and 16-clock data frames (a
// start bit, 14 data bits least significant first, a stop bit), each bit taken by the chip as the
// clock falls. Clock on pin 4 (GPG6), data on pin 5 (GPG5, an output while sending, an input
// while reading) behind the direction line on pin 7, driven as icsp_port.h says; MCLR is the VPP
// supply (channel 0), VDD channel 1. Shared by mcu8_icsp14 and mcu8_icsp12.
#pragma once

#include <cstdint>

// Commands of both families.
enum : int {
    kLoadConfiguration = 0,
    kLoadProgram = 2,
    kLoadData = 3,
    kReadProgram = 4,
    kReadData = 5,
    kIncrementAddress = 6,
    kBeginProgramming = 8,
    kBulkEraseProgram = 9,
    kBulkEraseData = 11,
    kEndProgramming = 14,
};

extern uint8_t HalfBitUs;  // half period of the clock in microseconds
extern int SuppliesSet;    // 1 once a power-on of the process set the supply levels
extern int LastWord;       // last program-memory word address

// Clock, data and direction line outputs, clock and data low.
void IcspLinesLow();
// HalfBitUs from SpeedClass: 0 -> 1, 1 -> 5, 2 -> 10 microseconds; another class keeps it.
void TakeHalfBit();
// Clock high and low, each held HalfBitUs.
void IcspClock();
// A command: the data line an output, six bits, then 1 us.
void IcspCommand(int command);
// A command and the 14 bits of its read frame, the data line an input after the command.
uint16_t IcspReadWord(int command);
// A write frame: the data line an output, the start bit, 14 bits, the stop bit.
void IcspWriteWord(uint16_t value);
// The 12-bit family's write frame: the start bit clocked before the line becomes an output.
void IcspWriteWordLate(uint16_t value);
// The 14-bit family: a load command with its frame, Begin Programming, then ms.
void IcspLoadBegin(int command, uint16_t value, int ms);
// The 12-bit family: a load command with its frame, Begin Programming, ms, End Programming.
void IcspProgramWord(int command, uint16_t value, int ms);
