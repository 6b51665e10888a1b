// mcu16_icsp24_exec: the 16-bit family of keyed.h programmed through its programming executive
// (Enhanced ICSP, key 0x4D434850) for Program, Read, Verify, BlankCheck and Security, and over
// plain ICSP for ReadId, Erase and the executive itself, on the timed wire layer with the pulsed
// entry. Program memory is a fixed 44032 instructions (buffer 0x00000-0x2AFFF).
#pragma once

#include <cstdint>

// Buffer offset the walk has reached; the progress count.
extern int DoneBytes;

constexpr int kImageBytes = 0x2B000;
// Buffer offsets of the five configuration words and of the protection word.
constexpr int kConfigWordsAt = 0x2AFE0;
constexpr int kProtectionWordAt = 0x2AFF4;

void ProgExcutive();
void ReadExcutive();

// Powers the target and enters Enhanced ICSP: the key 0x4D434850, no extra clocks.
void EicspOpen();
// One word to the executive, most significant bit first, every bit written out.
void ExecSendWord(uint16_t word);
// Lets go of PGD and waits for the executive to pull it low; LCD "AA" at 84 and the failure 0, 0,
// 0 when it has not after 90000 polls.
void ExecWaitReady();
// One word from the executive, most significant bit first, each bit read after PGC falls; PGD an
// input and the direction line clear.
uint16_t ExecReceiveWord();
// ExecWaitReady, then words until expected comes; at read 9000 without it the last word's bytes
// at LCD 84 and 86, mark at 100, and the failure 0, 0, 0.
void WaitResponse(uint16_t expected, uint8_t mark);
