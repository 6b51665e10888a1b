// The Cortex-M flash layer over the SWD engine, shared by the programs of every flash
// controller: power-on and connect, register polls with a budget, the ParamBlock's ranges as
// flash areas, the area walks (Program, Read, Verify and the blank check) and ReadId. A
// controller adds only its registers, keys and sequences.
//
// In the AUTO blank-check retry FailExit returns: a walk or a poll whose FailExit returned
// ends at once, and a failed transfer leaves the link failed (SwdLinkFailed) until the next
// TargetPowerOn, so nothing after it clocks.
#pragma once

#include <cstdint>

#include "swd_engine.h"

constexpr uint32_t kErasedWord = 0xFFFFFFFF;

// The arguments of a FailExit. valueAt (1, 2 or 3) names the argument that carries the value a
// poll read last instead of its number; 0 names none.
struct FailTriple {
    int32_t first = 0;
    int16_t second = 0, third = 0;
    int valueAt = 0;
};
// FailExit(n, n, n).
constexpr FailTriple SameCode(int n) {
    return {n, static_cast<int16_t>(n), static_cast<int16_t>(n)};
}

// SwdMemRead32 of reg until (value & mask) == done, at most reads reads, each after
// DelayUs(delayUs) unless that is 0.
struct RegisterPoll {
    uint32_t reg;
    uint32_t mask;
    uint32_t done = 0;
    int reads;
    int delayUs = 0;
};
// True when the poll ended in time; else FailExit(fail) and false (the AUTO blank-check retry).
bool PollRegister(const RegisterPoll& poll, const FailTriple& fail);

// TargetPowerOn and SwdConnectHalt, with the checks the program's SwdConfig asks for; false
// when the connect failed and FailExit returned (the AUTO blank-check retry).
bool PowerOnConnect();

// The independent watchdog at 0x40003000 slowed to its longest period and refreshed, for the
// connects of the chips that start it from their option bytes.
void SlowIndependentWatchdog();

// A data area in whole blocks: buffer offsets [start, end) of buffer area bufArea are the
// target addresses base + offset; an erased word reads blank. The blocks count from the start,
// which need not lie on a block boundary; block reads start again at every boundary of the
// MEM-AP's auto-increment (SwdConfig.autoIncrementBytes) inside a block.
struct FlashArea {
    uint32_t base;
    int64_t start;
    int64_t end;
    int blockBytes;
    int bufArea;
    uint32_t blank = kErasedWord;
    // The board's timer interrupt (framework/intmask.h) masked from before the power-on until
    // the data is handed on and the target is powered off.
    bool masked = false;
    // Any length: the last block is read whole on the wire, but only the bytes of the range
    // are compared or returned.
    bool anyLength = false;
};
// The area when it is whole blocks (or, for anyLength, at least a byte) from a word-aligned
// start, no longer than the DataBuffer and inside the 32-bit address space; else FatalExit
// ("Range exceeds buffer", "Range not in 4K blocks", "Range exceeds address space", "Range
// start not word-aligned").
FlashArea CheckedArea(const FlashArea& area);
// The end offset after an inclusive last offset (an AreaEnd), saturated where it would
// overflow, which CheckedArea then refuses.
int64_t EndAfter(int64_t last);

// What a controller does to program an area after the connect: open the flash for
// programming, then write each buffer word at its target address.
struct ProgramSteps {
    void (*open)();
    void (*writeWord)(uint32_t addr, uint32_t word) = SwdMemWrite;
    bool idleClocks = true;  // SwdIdleClocks after the last word
};

// The walks over one area, each one power cycle with Progress after every block: Program
// (fetch the buffer, open, word writes, idle clocks), Read (block reads into the buffer, then
// PutBuf), Verify against the buffer (fails with the offset of the word) and the blank check
// (fails with the offset of its block).
void ProgramArea(const FlashArea& area, const ProgramSteps& steps);
void ReadArea(const FlashArea& area);
void VerifyArea(const FlashArea& area);
void BlankArea(const FlashArea& area);

// The ReadId handler: the DP IDCODE's maker and device fields against IdMaker and IdDevice,
// without a connect.
void ReadId();
