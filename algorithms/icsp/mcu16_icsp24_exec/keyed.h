// The plain-ICSP streams of the 16-bit family whose flash controller writes double words at
// NVMADRU:NVMADR and starts only behind the NVMKEY unlock (TBLPAG 0x54, NVMCON 0x728, NVMADR
// 0x72A, NVMADRU 0x72C, NVMKEY 0x72E, VISI 0xF88, the write latches at table page 0xFA), shared by
// mcu16_icsp24_exec and mcu16_icsp24_plain: the reset, the write-bit polls, the double-word write,
// the device ID and the erase of program memory.
#pragma once

#include <cstdint>

namespace keyed {

constexpr uint32_t kVisi = 0xF88;
constexpr uint32_t kMovW0Visi = 0x887C40;     // MOV W0, VISI (MOV Wn, VISI: plus n)
constexpr uint32_t kMovW12Tblpag = 0x8802AC;  // MOV W12, TBLPAG
constexpr uint32_t kMovW10Nvmcon = 0x88394A;  // MOV W10, NVMCON
constexpr uint32_t kMovNvmconW0 = 0x803940;   // MOV NVMCON, W0
constexpr uint32_t kBsetWr = 0xA8E729;        // BSET NVMCON, #15
constexpr uint32_t kLatchPage = 0xFA;
constexpr uint32_t kExecutivePage = 0x80;
constexpr uint32_t kNvmPair = 0x4001;   // two instructions at NVMADRU:NVMADR
constexpr uint32_t kNvmErase = 0x400D;  // all of program memory
constexpr int kPollFailRead = 5000;

// An instruction pair as the latches take it: low word and upper byte of each.
struct Pair {
    uint16_t low0;
    uint8_t upper0;
    uint16_t low1;
    uint8_t upper1;
};

// NOP x 3, GOTO 0x200, NOP x 3.
void ResetR3();
// NVMKEY := 0x55, then 0xAA, through W1.
void Unlock();
// How a write-bit poll reads: delayMs before each read, and the padded form (NOPs between the
// moves, the reset while the bit is still set).
struct PollForm {
    int delayMs;
    bool padded;
};
// NVMCON through W0 and VISI until bit 15 reads 0; at read 5000 with it still set, text and the
// failure 0, 0, 0.
void PollNvmcon(PollForm form, const char* text);
// The pair into the two latches (TBLPAG at the latch page already) and its write at address with
// the unlock; padded: the NOPs of the executive program's form after the NVMCON moves and the
// start.
void WritePairStream(const Pair& pair, uint32_t address, bool padded);
// The device ID word at 0xFF0000 (reset included; the connection is open).
uint16_t ReadIdWord();

}  // namespace keyed
