// The board state the control program, its child and the PC-side tools share: one mapped file
// "$ROOT/.board/state" with a fixed layout, so two processes see one board.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace sim {

constexpr uint32_t kStateMagic = 0x42445354;  // "TSDB"
constexpr uint32_t kStateVersion = 1;

struct LcdState {
    uint8_t ddram[128];
    uint8_t address;    // the address counter
    uint8_t displayOn;  // display control: D, C, B bits
    uint8_t cursorOn;
    uint8_t blinkOn;
    uint8_t increment;  // entry mode: 1 moves right after a write
    uint8_t shift;      // entry mode: display shift
    uint8_t pad[2];
    uint32_t writes;  // characters written since the board started
};

// Presses queued by tools; see the key node for the delivery rules.
struct KeyState {
    std::atomic<uint32_t> lock;
    uint32_t queueHead;
    uint32_t queueTail;
    uint8_t queue[16];
    uint8_t releaseDue;  // a 63 is owed between two queued presses
    uint8_t heldCode;    // a key held for a duration (63 none)
    uint8_t pad[2];
    int64_t heldUntilMs;  // CLOCK_MONOTONIC milliseconds
    int32_t serial;       // the number handed over with code 3 (-1 none)
    uint32_t reads;       // key reads so far
};

struct SupplySlot {
    uint32_t on;
    int32_t code;
    double volts;
};

// The target clock synthesizer (clock_synth.cpp): its registers, kept while the board is on, and
// the clocks they give, which the FPGA engines time their bits from.
struct ClockSynthState {
    uint32_t magic;  // kSynthMagic once the power-up values are in
    uint32_t outputHz;
    uint32_t vcoHz;
    uint8_t vcoRangeWrong;  // the VCO range code does not fit the VCO frequency
    uint8_t pad[3];
    uint8_t regs[128];
};
constexpr uint32_t kSynthMagic = 0x434C4B53;  // "SKLC"

struct BoardState {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t pad0;
    uint32_t gpio[64];                     // the GPIO window, by offset / 4
    uint32_t intctl[64];                   // interrupt controller window
    uint32_t memctl[64];                   // memory controller window
    uint8_t fpgaCtl[256];                  // FPGA control bytes
    std::atomic<uint32_t> fpgaGeneration;  // bumped at every (re)configuration
    char fpgaEngine[60];
    SupplySlot supply[4];
    LcdState lcd;
    KeyState key;
    uint8_t sdReserved[1024];  // for the SD card model
    ClockSynthState synth;
    uint8_t reserved[2048 - sizeof(ClockSynthState)];
};

// This process's mapping of the state file, created and initialised on first use.
BoardState& State();
// The state of the sandbox at root (for PC-side tools that attach to a sandbox).
BoardState& StateAt(const std::string& root);

}  // namespace sim
