// mcu16_icsp24_cfgreg: 16-bit microcontrollers with 24-bit instructions whose configuration
// lives in byte-wide registers at 0xF80000 (TBLPAG 0x32, NVMCON 0x760, VISI 0x784), rows of 64
// instructions, one bulk erase, program memory in up to three table pages. Its variant for
// parts whose program memory lies in table page 0 (mcu16_icsp24_cfgreg_lite) shares this code;
// each program states its variant.
#pragma once

#include <cstdint>
#include <span>

#include "icsp24_ops.h"

// A part of program memory in one table page: buffer offsets from start up to the next part's
// start (the last part: up to CodeEnd + 1), moved in blocks.
struct PagePart {
    int start;
    uint32_t page;  // TBLPAG
    int block;
    bool startR2;     // Program starts with NOP, GOTO, NOP instead of the reset R
    int pollDelayMs;  // Program waits this long before every read of the row poll
};

// The parts of one layout and the size indexes (ParamWords[2]) whose CodeEnd ends inside its
// last part; another size never ends the walk and is refused.
struct PageLayout {
    std::span<const PagePart> parts;
    std::span<const int> sizes;
};

struct CfgregVariant {
    // By ParamWords[0] when layoutWord is set (another value: the data operations do nothing),
    // else the one layout.
    std::span<const PageLayout> layouts;
    bool layoutWord;
    int configRegisters;              // read back by ReadConfig (from register 0)
    bool securityRegister1FromBlock;  // Security: register 1 from ConfigBlock[2..3], not 0xFFFF
    bool lcdId;                       // ReadId also shows the ID on the LCD
};
extern const CfgregVariant Variant;  // defined by each program

// Buffer offset of the current block: the first argument of the BlankCheck and Verify failures.
extern int DoneBytes;

// The layout of the data operations; nullptr when they have nothing to do. A size index the
// layout cannot walk ends the operation here, before the chip is touched.
const PageLayout* DataLayout();
// The end (exclusive) of part i of a layout.
int PartEnd(const PageLayout& layout, size_t i);

// C: MOV NVMCON, W0; MOV W0, VISI; NOP; REGOUT until the write bit clears, waiting delayMs
// before each read; at read 5000 with the bit still set, text and the failure 0, 0, 0.
void PollC(const char* text, int delayMs = 0);

// Read's closing step on its open connection: configuration registers into the ConfigBlock,
// which goes to the PC, then power off.
void ReadConfig();
// Writes the configuration registers from the ConfigBlock on a connection of its own.
void WriteConfig();
