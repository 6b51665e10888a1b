// mcu16_icsp24_cfgword_256k: 16-bit microcontrollers with 24-bit instructions whose
// configuration words are the last instructions of program memory (TBLPAG 0x54, NVMCON 0x760,
// VISI 0x784), programmed, read and verified with the program image. Its variant for parts with
// TBLPAG at 0x32 (mcu16_icsp24_cfgword_128k) shares this code; each program states its variant
// and its IcspTables.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "icsp24_ops.h"

struct CfgwordVariant {
    uint32_t movW0Tblpag;  // MOV W0, TBLPAG at the chip's TBLPAG address
    // By ParamWords[0]: the size indexes each layout takes (another layout value: the data
    // operations do nothing). Empty: the size index alone sets the layout.
    std::span<const std::span<const int>> layouts;
    int pollFailRead;  // the read at which the Program and Security polls fail
    // Erase: the wait after the start and before each poll read, and the read at which it fails.
    int eraseWaitMs;
    int eraseFailRead;
    bool keepsWord;       // Erase keeps the word at 0x8007FE over the bulk erase
    int configCopyBytes;  // Read copies the last configCopyBytes of the image into the ConfigBlock
    // Verify: the last configPairs instruction pairs fail with "ConfigWord Error."; in the last
    // pair (configuration words 2 and 1) only the bits of lastPairMask are compared.
    int configPairs;
    std::array<uint8_t, 8> lastPairMask;
    int securityByte;        // ConfigBlock index of bits 15..8 of configuration word 1
    bool securityUpperByte;  // Security writes the upper byte (all ones) too
};
extern const CfgwordVariant Variant;  // defined by each program

// Buffer offset the operation has reached: the first argument of Verify and BlankCheck failures.
extern int DoneBytes;

// True when the data operations have work: the layout and size name a walk. A size the layout
// cannot walk ends the operation here, before the chip is touched.
bool DataWalk();
// Security needs a listed size; another one ends the operation here.
void RequireListedSize();

// A part of program memory in one table page, [start, last] in buffer offsets.
struct PagePart {
    int start;
    int last;
    uint32_t page;
};
// The parts of [0, CodeEnd] (CodeEnd set by IcspOpen), one per table page.
int PartCount();
PagePart Part(int i);

// C2: the write bit through W2 and VISI until it reads 0, waiting delayMs before each read; at
// read failAt with the bit still set, text and the failure 0, 0, 0.
void PollC2(int failAt, const char* text, int delayMs = 0);
