// The SWD host that the Cortex-M programs use: every bit written to the FPGA's SWD engine
// bytes, the DP/AP transfers with their retry budget and failure codes, the cached SELECT,
// 32-bit memory access through AP 0, power-up with line reset and switch sequence, connect
// with debug power-up, halt and reset, and power-down.
//
// Each program states once, in its SwdConfig, its retry budget, its power-up check and which
// TargetPowerOn, TargetPowerOff and SwdConnectHalt it runs: the engine's own unless it names
// its own routine. The handlers call TargetPowerOn, TargetPowerOff and SwdConnectHalt, which
// run the configured ones.
#pragma once

#include <cstdint>
#include <span>

// DP registers (byte addresses).
constexpr uint32_t kDpIdcode = 0x0, kDpAbort = 0x0, kDpCtrlStat = 0x4, kDpSelect = 0x8;
// AP 0 registers (bank in bits 7..4).
constexpr uint32_t kApCsw = 0x00, kApTar = 0x04, kApDrw = 0x0C, kApIdr = 0xFC;
// System control space.
constexpr uint32_t kDhcsr = 0xE000EDF0, kDemcr = 0xE000EDFC, kAircr = 0xE000ED0C;
// CSW: 32-bit single accesses, and 32-bit with address increment for block reads.
constexpr uint32_t kCswSingle = 0x23000042, kCswBlock = 0x23000052;

// Transfer kinds, the first value of the transfer failures.
enum SwdTransferKind : int { kSwdDpWrite = 1, kSwdDpRead = 2, kSwdApRead = 3, kSwdApWrite = 4 };

// The engine's own power-up, power-down (also that of programs outside this family) and
// connect.
void SwdEnginePowerOn();
void SwdEnginePowerOff();
void SwdEngineConnectHalt();

// One memory word written with SwdMemWrite32.
struct SwdMemWord {
    uint32_t addr;
    uint32_t value;
};

// The watchdog freeze of the debug MCU block at 0xE0042000: both watchdogs stop while the core
// is halted. The connect of the engine's own form ends with it (SwdEngineConfig::connectWrites).
constexpr SwdMemWord kWatchdogFreeze[] = {{0xE0042008, 0x1800}};

struct SwdEngineConfig {
    int retryBudget = 10000;     // WAIT/FAULT answers one transfer accepts
    bool strictPowerUp = false;  // CTRL/STAT must read exactly 0xF0000000 after power-up
    void (*powerOn)() = SwdEnginePowerOn;
    void (*powerOff)() = SwdEnginePowerOff;
    void (*connectHalt)() = SwdEngineConnectHalt;
    // Written at the end of the engine's connect, after the reset request: the target
    // family's own debug settings (its watchdog freeze register, for instance).
    std::span<const SwdMemWord> connectWrites{};
    // The MEM-AP's address auto-increment is sure to carry only inside blocks of this size
    // (1 KiB by the debug architecture; a chip may wrap wider): block transfers start again at
    // each such boundary. A program sets more only for chips known to wrap wider.
    uint32_t autoIncrementBytes = 1024;
};
// Defined by each program that links the engine (its variant file).
extern const SwdEngineConfig SwdConfig;

// State.
extern uint32_t SelectCache;  // last value written to SELECT; 0 after TargetPowerOn
// Set when a transfer or the connect failed and FailExit returned (the AUTO blank-check
// retry): every later transfer until the next TargetPowerOn returns 0 without clocking.
extern int SwdLinkFailed;

void SwdClock();
void SwdSendBits(uint32_t value, int count);  // LSB first, one clock each
void SwdSendBits16(uint32_t value);
void SwdIdleClocks();  // SWDIO driven low, 8 clocks

void SwdDpWrite(uint32_t addr, uint32_t data);
uint32_t SwdDpRead(uint32_t addr);
uint32_t SwdApRead(uint32_t addr);  // posted: returns the previous AP read's result
void SwdApWrite(uint32_t addr, uint32_t data);
uint32_t SwdReadIdcode();

void SwdMemWrite32(uint32_t addr, uint32_t value);
uint32_t SwdMemRead32(uint32_t addr);
void SwdMemWrite(uint32_t addr, uint32_t value);  // TAR and DRW, CSW as the last access set it
// Block read: CSW with increment, TAR, and the read that primes the posted pipeline; each
// SwdApRead(kApDrw) after it returns the next word, up to the next boundary of
// SwdConfig.autoIncrementBytes.
void SwdBlockReadBegin(uint32_t addr);

// The start of a session on the powered line: SELECT cache and link state cleared, 128 clocks
// with SWDIO low, line reset, the JTAG-to-SWD switch, line reset, 128 idle clocks.
void SwdLineStart();
// Parts of the connect that a program's own connect reuses. Each returns false when it failed
// and FailExit returned (the AUTO blank-check retry), so the caller ends its connect too.
bool SwdDebugPowerUp();  // IDCODE, ABORT, power-up request and check, two AP IDR reads
bool SwdHaltCore();      // DHCSR key, C_HALT and C_DEBUGEN, and the check that the core halted

// The configured routines (SwdConfig).
void TargetPowerOn();
void TargetPowerOff();
void SwdConnectHalt();
