// Stream pieces the 16-bit ICSP programs share, built on the wire layer (either form): the
// program-counter resets, the packing of four instructions into the row latches, the count of a
// write-bit poll and the device-ID check.
#pragma once

#include <array>
#include <cstdint>

#include "icsp24_words.h"

// GOTO 0x200, GOTO 0x200, NOP.
void ResetR();
// NOP, GOTO 0x200, NOP.
void ResetR2();
// GOTO 0x200, NOP.
void Trailer();

// Four instructions from the eight buffer half-words h[0..7] (two per instruction: low word,
// then upper byte and pad) into W0..W5, then table writes of them at [W7] onwards; W7 ends four
// instructions further on.
void WriteLatchGroup(const uint16_t h[8]);

// Four instructions of program space, each as its bytes (bits 7..0, 15..8, 23..16).
using InstructionGroup = std::array<std::array<uint8_t, 3>, 4>;
constexpr int kGroupBytes = 16;  // its buffer bytes: 4 per instruction
// The next four instructions at W6 by table reads into W0..W5 (W6 ends four instructions on),
// each register then read through VISI: movW0ToVisi is MOV W0, VISI at the chip's VISI address
// (MOV Wn, VISI is that word plus n). Ends with GOTO 0x200, NOP.
InstructionGroup ReadGroup(uint32_t movW0ToVisi);

// Polls the write bit (bit 15 of NVMCON) with readOnce until it reads 0. Reads are counted from
// 0; when it still reads 1 at read number failAt, text is sent and the operation fails with 0,
// 0, 0 (failAt + 1 reads at most).
template <typename ReadOnce>
void PollWr(int failAt, const char* text, ReadOnce readOnce);

// The low word of the program-space word at page:address, read through W0 and W1 straight into
// VISI (TBLPAG set with movW0Tblpag, the family's MOV W0, TBLPAG; VISI at the data address visi),
// the table read followed by nops NOPs, then REGOUT.
uint16_t TableWordToVisi(uint32_t page, uint32_t address, uint32_t movW0Tblpag,
                         uint32_t visi = icsp24::kVisi, int nops = 2);
// The device ID word at 0xFF0000 that way.
uint16_t ReadDeviceIdWord(uint32_t movW0Tblpag);

// The device-ID check of the ReadId handlers: the console line, and on a difference from
// IdDevice the failure with 0, 0, ID.
void CheckDeviceId(uint16_t id);

// ---- template definition ----
void FailWr(const char* text);

template <typename ReadOnce>
void PollWr(int failAt, const char* text, ReadOnce readOnce) {
    for (int n = 0;; ++n) {
        if (!(readOnce() & 0x8000)) return;
        if (n == failAt) {
            FailWr(text);
            return;
        }
    }
}
