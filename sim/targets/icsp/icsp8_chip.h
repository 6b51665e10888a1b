// The 8-bit ICSP chip: program mode while VPP (on MCLR) is at its high-voltage level and VDD is
// on, in either order; losing either ends it. The address counter starts at the profile's start
// (word 0, or the 12-bit family's configuration word). 6-bit commands LSB first and 16-clock
// frames (start bit, 14 bits LSB first, stop bit) are taken bit by bit as the clock falls and
// counted strictly: a clock too many or too few shifts everything after it. Read frames drive
// the data line from the rising edge of their second clock to that of their sixteenth. Program
// memory and configuration words are programmed by AND (an erase sets them to all ones), EEPROM
// bytes are erased and written; the configuration word's protection bits make the memories read
// 0 from the next entry, until a bulk erase clears them. The wire minimums and the programming
// times are checked: a breach is reported and the chip takes nothing more until the next entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "icsp8_facts.h"
#include "icsp8_store.h"
#include "icsp_lines.h"

namespace sim::icsp8 {

// Counters kept in the sandbox for tests (each process adds its own).
struct Icsp8Stats {
    uint32_t entries;   // program mode entries
    uint32_t commands;  // commands taken
    uint32_t writeFrames;
    uint32_t readFrames;
    uint32_t programCycles;  // Begin Programming cycles that ended
    uint32_t bulkErases;
    uint32_t violations;   // breaches of the published rules (each also reported as text)
    uint32_t contentions;  // both sides driving the data line differently at a falling edge
    uint64_t lastEdgeNs;   // virtual time of the last clock edge of the process that made it
    uint64_t clocks;       // rising clock edges the powered chip saw
};

using Report = std::function<void(const std::string&)>;

struct ChipEnv {
    std::span<uint8_t> store;  // StoreBytes(preset) bytes
    Icsp8Stats& stats;
    Report report;
    // An address (an EEPROM byte n as kEepromFaultBase + n) whose programming never takes; -1:
    // none.
    int64_t badWord = -1;
};

class Icsp8Chip : public sim::icsp::IcspLines {
  public:
    Icsp8Chip(const Preset& preset, ChipEnv env);

    void Power(bool on, uint64_t ns) override;   // VDD
    void Mclr(bool high, uint64_t ns) override;  // VPP at its high-voltage level
    void Clock(bool rising, int pgd, uint64_t ns) override;
    void Data(int pgd, uint64_t ns) override;
    int PgdDrive() const override { return drive_; }

    bool InProgramMode() const { return mode_ && !silent_; }
    uint16_t Counter() const { return counter_; }
    Store& Memory() { return store_; }

  private:
    enum class Phase { kCommand, kWriteFrame, kReadFrame };
    enum class Loaded { kNone, kProgram, kData };

    void Update(uint64_t ns);
    void Enter(uint64_t ns);
    void Rising(uint64_t ns);
    void Falling(int pgd, uint64_t ns);
    void Command(int code, uint64_t ns);
    void FrameDone(uint16_t value);
    void BeginProgramming(uint64_t ns);
    void EndProgramming(uint64_t ns);
    void BulkErase(bool programMemory, uint64_t ns);
    void Increment();

    bool InProgram(uint16_t a) const;
    int ConfigCell(uint16_t a) const;  // the store's cell of a writable configuration address
    uint16_t ReadWord(uint16_t a) const;
    void ProgramWord(uint16_t a, uint16_t latch);
    uint16_t ConfigWord() const;
    bool Protects(uint16_t mask) const;

    void Breach(const std::string& what, uint64_t got, uint64_t minimum);
    void Violation(const std::string& what);

    const Preset& preset_;
    const Profile& profile_;
    Store store_;
    Icsp8Stats& stats_;
    Report report_;
    int64_t badWord_;

    bool vdd_ = false, vpp_ = false, mode_ = false, silent_ = false;
    Phase phase_ = Phase::kCommand;
    int bits_ = 0;  // falling edges of the current command or frame
    uint16_t shift_ = 0;
    int command_ = -1;
    uint16_t value_ = 0;  // what the current read frame shifts out
    uint16_t counter_ = 0;
    std::array<uint16_t, 8> latches_{};
    uint8_t dataLatch_ = 0xFF;
    Loaded loaded_ = Loaded::kNone;
    bool codeProtected_ = false, dataProtected_ = false;
    bool programming_ = false;  // 12-bit: Begin Programming taken, End not yet
    uint64_t programStart_ = 0;
    uint64_t busyFrom_ = 0, busyUntil_ = 0;  // an internally timed operation
    uint64_t enteredAt_ = 0, lastRise_ = 0, lastFall_ = 0, lastData_ = 0;
    bool edgeSince_ = false;  // a falling edge since the entry
    bool boardDrives_ = false;
    int drive_ = -1;
};

}  // namespace sim::icsp8
