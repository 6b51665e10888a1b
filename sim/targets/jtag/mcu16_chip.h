// The 16-bit microcontroller behind the TAP: an 8-bit instruction register (IDCODE 4 after
// Test-Logic-Reset), a 3-bit control register (instruction 0xC0) that opens the debug port,
// and the debug-command register (instruction 0xC1): a 4-bit command least significant bit
// first, a turnaround clock, TDO 1 while the port is busy and 0 once ready, then the
// command's data bits least significant first. A command shifted after a pause (Shift-DR
// entered from Exit2-DR) starts with one dummy clock before its code.
//
// Commands 14 (debug mode with data 3), 0 (memory access with data 1) and 11 (status, bit 7
// set: protected) are always taken; the memory commands 1, 3, 4 and 5 only after command 0.
// Behind the port, a 24-bit address space: the identification words at 0xF07C and 0xF07E,
// the connect registers 0xF0E0-0xF0FE (they read back what was written), the flash status at
// 0xFFFF06 (bit 0 busy, bit 1 page mode, bit 2 a refused operation), and the flash at
// 0xC00000, erased to 0x0000, programmed only through its command sequences (page program,
// sector erase, security-page program, read and write unlock with the password). The flash
// answers (and takes commands) only in debug mode with 9 in the connect register 0xF0FC.
//
// Security page 2 starting 0xAA55 0xAA55 protects the chip, with security page 1 words 0-3 as
// its password: flash reads give 0 until the read unlock, program and erase need the write
// unlock (each lasts until the supply goes off). Erasing the first sector also erases both
// security pages, so that whoever holds the password can always take the chip back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "presets.h"
#include "registers.h"
#include "store.h"
#include "tap.h"

namespace sim::jtag {

struct Mcu16Faults {
    bool writeBusy = false;        // write commands are never ready
    bool readBusy = false;         // read commands are never ready
    bool flashBusy = false;        // the flash stays busy once it started
    bool connectReadBack = false;  // 0xF0FC reads back without bit 3
};

// Debug commands.
enum Mcu16Command : uint8_t {
    kCmdConnect = 0,
    kCmdAddress = 1,
    kCmdReadStep = 3,
    kCmdWrite = 4,
    kCmdRead = 5,
    kCmdStatus = 11,
    kCmdDebugMode = 14,
};

// Counts for tests: flash reads and writes at offsets 0xF000-0xFFFF, and the password
// sequences completed (whether the password matched or not).
struct Mcu16Counts {
    uint64_t gapAccesses;
    uint64_t readUnlocks, writeUnlocks;
};

constexpr uint32_t kMcu16IrIdcode = 0x04, kMcu16IrControl = 0xC0, kMcu16IrCommand = 0xC1;
constexpr uint32_t kMcu16FlashBase = 0xC00000, kMcu16FlashStatus = 0xFFFF06;
constexpr uint32_t kMcu16IdWords = 0xF07C, kMcu16ConnectRegs = 0xF0E0;
constexpr uint32_t kMcu16GapStart = 0xF000, kMcu16GapEnd = 0x10000;  // flash offsets
constexpr uint16_t kMcu16ProtectMark = 0xAA55;
constexpr uint16_t kMcu16StatusProtected = 0x80;
constexpr uint16_t kMcu16ConnectDone = 9;  // in 0xF0FC: the flash is reachable

class Mcu16Chip final : public TapChip {
  public:
    using Clock = std::function<uint64_t()>;
    // counts may be null.
    Mcu16Chip(const JtagPreset& preset, std::span<uint8_t> store, Clock clock,
              Mcu16Faults faults = {}, Mcu16Counts* counts = nullptr);
    ~Mcu16Chip() override;

    int IrLength() const override { return 8; }
    uint32_t IrCapture() override { return 0x01; }
    uint32_t ResetInstruction() const override { return kMcu16IrIdcode; }
    DataRegister& Register(uint32_t instruction) override;

    // Volatile state starts over at every power-up.
    void PowerUp();

    JtagStore& Store() { return store_; }
    bool Protected() const;
    uint16_t FlashStatus() const;

    // The memory side of the debug commands (also for tests of the decoder).
    uint16_t ReadMemory(uint32_t address);
    void WriteMemory(uint32_t address, uint16_t data);

  private:
    class CommandPort;
    enum class Seq : uint8_t {
        kIdle,
        kPageEnter,
        kSecurityEnter,
        kLoad,
        kWritePage,
        kErase1,
        kErase2,
        kPassword
    };

    uint32_t ExecuteRead(uint32_t code);
    void ExecuteWrite(uint32_t code, uint32_t data);
    bool FlashOpen() const;
    bool Busy() const;
    uint16_t FlashWord(uint32_t offset) const;
    void FlashCommand(uint32_t offset, uint16_t data);
    void Abort();
    void WritePage();
    void EraseSector(uint32_t offset);
    void CheckPassword(uint16_t last);
    void CountGap(uint32_t offset);

    const JtagPreset preset_;
    JtagStore store_;
    Clock clock_;
    Mcu16Faults faults_;
    Mcu16Counts* counts_;

    FieldRegister idcode_, bypass_, control_;
    std::unique_ptr<CommandPort> port_;

    // Volatile state.
    uint32_t controlValue_ = 0;
    bool debugMode_ = false, memoryOn_ = false;
    uint32_t address_ = 0;
    std::array<uint16_t, 16> connectRegs_{};
    int statusReads_ = 0;
    bool readUnlocked_ = false, writeUnlocked_ = false;
    Seq seq_ = Seq::kIdle;
    bool pageMode_ = false, refused_ = false, everBusy_ = false;
    int pageTarget_ = 0;  // -1 flash page, 0 or 1 a security page
    uint32_t pageOffset_ = 0;
    std::array<uint16_t, 64> pageBuffer_{};
    int loaded_ = 0;
    std::array<uint16_t, 4> password_{};
    int passwordWords_ = 0;
    uint64_t busyUntil_ = 0;
};

}  // namespace sim::jtag
