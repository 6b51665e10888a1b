// mcu16_syncboot: a flash microcontroller programmed through its clock-synchronous serial boot
// mode. The board bit-bangs a clock (line 5), data out (line 1) and data in (line 0), least
// significant bit first, and waits for the target's BUSY (line 2) before every byte. Every
// operation first unlocks the boot mode with the 7-byte ID code taken from the image; then it
// works on two ranges in 256-byte pages: range 1, 0xE000 to 0x14000, and range 2, from
// ParamWords word 2 x 4096 to the area-0 length. Erase and the lock bits use a fixed table of
// blocks, of which ParamWords word 0 (low byte) says how many are in use; ConfigBlock byte 2i
// holds the lock state of block i (0xFE locked, 0xFF unlocked).
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kPage = 256;
constexpr uint32_t kRange1Start = 0xE000, kRange1End = 0x14000;
constexpr uint8_t kLocked = 0xFE;

// Each block as its two address bytes: bits 15-8, then 23-16.
struct TableBlock {
    uint8_t mid, high;
};
constexpr std::array<TableBlock, 8> kBlockTable{{
    {0xE0, 0x00},  // 0xE000
    {0xF0, 0x00},  // 0xF000
    {0x00, 0x01},  // 0x10000
    {0x00, 0x0F},  // 0xF0000
    {0x80, 0x0E},  // 0xE8000
    {0x00, 0x0E},  // 0xE0000
    {0x00, 0x0D},  // 0xD0000
    {0x00, 0x0C},  // 0xC0000
}};

// Set by TargetPowerOn from the ParamBlock.
extern uint32_t Range2Start;
extern int BlockCount;

// --- the wire (wire.cpp) ---
// Each waits for BUSY low first; a wait that runs out fails the job.
void WriteByte(uint8_t value);
uint8_t ReadByte();
void WriteAddress(uint32_t page);  // bits 15-8, then 23-16
void WriteBlock(const TableBlock& block);
// 0x70: SRD (SRD1 is read and dropped when srd1 is null).
uint8_t ReadStatus(uint8_t* srd1 = nullptr);
// Set when a BUSY wait ran out and its FailExit returned (the AUTO blank-check retry): the wire
// moves no byte and waits no more until the next TargetPowerOn, and the check and walks stop.
extern int WireFailed;

// The buffer's bytes for [address, address + bytes); a short block ends the job ("Buffer data
// short"), as it would program or compare what an earlier job left in the buffer.
void Fetch(uint32_t address, uint32_t bytes);

// --- power and the ID check (power.cpp) ---
void TargetPowerOn();
void TargetPowerOff();
// The ParamBlock checks, power-up and the ID check; false when one failed.
bool IdCodeCheck();

// --- handlers ---
void ReadID();
void Program();
void Read();
void Verify();
void Erase();
void BlankCheck();
