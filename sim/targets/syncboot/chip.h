// A flash microcontroller in its clock-synchronous serial boot mode, entered when its reset is
// released with the mode line high. The host clocks bytes least significant bit first: the
// chip samples its input on the rising clock edge and changes its output on the falling one.
// BUSY is high after each byte, during every operation and while the chip starts; bytes clocked
// while it is high are lost. Until a 7-byte ID check (0xF5) matches the ID code in its own flash
// it takes no command but the status read (0x70: SRD, then SRD1 with the ID result in bits 2
// and 3); then page program (0x41), page read (0xFF), block erase (0x20 ... 0xD0), lock-bit
// program (0x77 ... 0xD0), lock-bit status (0x71) and lock-bit disable (0x75, until reset), with
// page and block addresses sent as bits 15-8 and then 23-16. SRD bit 7 is ready, bit 5 an erase
// error and bit 4 a program error. Programming only clears bits; a locked block refuses erase
// and program while lock checking is on. It knows nothing of the board: its owner reports line
// edges with their times and reads back its two output lines.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "presets.h"

namespace syncboot {

// Counts a test can look at (kept in a shared file on the simulated board).
struct Stats {
    uint32_t bootEntries, idChecks, idMatches;
    uint32_t pagesProgrammed, pagesRead, lockPrograms, erases;
    uint32_t clocksWhileBusy;  // clock edges the host gave while BUSY was high
};

struct Options {
    bool busyStuck = false;      // BUSY never falls
    bool busyBeforeOut = false;  // BUSY stays high while a byte to the host is waiting
    bool programStuck = false;   // a page program never reports ready
    bool lockStuck = false;      // a lock-bit program never reports ready
    bool eraseStuck = false;     // a block erase never reports ready
};

class Chip {
  public:
    // locks: one byte per preset block, 0 locked.
    Chip(const Preset& preset, std::span<uint8_t> flash, std::span<uint8_t> locks, Stats& stats,
         const Options& options = {});

    void PowerUp(uint64_t nowNs);
    void PowerDown();
    bool Powered() const { return powered_; }
    void ResetLine(bool high, bool modeHigh, uint64_t nowNs);
    void ClockEdge(bool rising, bool dataIn, uint64_t nowNs);

    bool DataOut() const { return dataOut_; }
    bool Busy(uint64_t nowNs) const;
    // When BUSY last rose and when it falls (or fell), for a trace of the line.
    uint64_t BusyFrom() const { return busyFrom_; }
    uint64_t BusyUntil() const { return busyUntil_; }

  private:
    enum class Op { kNone, kProgram, kLock, kErase };

    void ByteIn(uint8_t b, uint64_t nowNs);
    void Execute(uint64_t nowNs);
    void StartOp(Op op, uint64_t nowNs, uint64_t durationNs);
    uint8_t Srd(uint64_t nowNs) const;
    // The index of the block that holds address, or -1.
    int BlockOf(uint32_t address) const;
    uint32_t PageAddress() const { return uint32_t{params_[1]} << 16 | uint32_t{params_[0]} << 8; }
    bool Locked(int block) const { return lockChecking_ && locks_[block] == 0; }

    const Preset& preset_;
    std::span<uint8_t> flash_, locks_;
    Stats& stats_;
    Options options_;

    bool powered_ = false, inReset_ = true, bootMode_ = false;
    bool idVerified_ = false, lockChecking_ = true;
    uint8_t idResult_ = 0;  // SRD1 bits 2-3
    uint8_t errors_ = 0;    // SRD bits 5 and 4
    Op op_ = Op::kNone;
    uint64_t opDoneNs_ = 0;
    bool opStuck_ = false;
    uint64_t busyFrom_ = 0, busyUntil_ = 0;

    // The byte being clocked: shifted in, or one of out_ shifted out.
    int bit_ = 0;
    uint8_t in_ = 0;
    bool sending_ = false;
    bool dataOut_ = true;
    std::deque<uint8_t> out_;

    uint8_t command_ = 0;
    size_t need_ = 0;  // parameter bytes still to come
    std::vector<uint8_t> params_;
};

}  // namespace syncboot
