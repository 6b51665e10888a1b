// The flash programming interface (FPI) behind the FPDAT register, with the flash it serves.
//
// FPDAT is one byte each way. A byte the host writes sets InBusy until the FPI has taken it
// (the preset's byte time; for a data byte of a block write also its programming time); an
// answer the FPI writes sets OutReady until the host reads it. The FPI writes each answer the
// moment it takes the byte that asks for it, over an answer the host left unread, so an unread
// answer neither answers the next command nor shifts the answers after it (the host's
// InBusy poll only ends once the new answer stands). The data of a block read is paced by the
// host: each byte is put only after the one before it (or the length's answer) was read.
//
// Commands: 0x06 block read and 0x07 block write (address high, address low, length, 0 for
// 256), each answered 0x0D when taken and again after the length: 0x0D, or 0x02 for a range
// outside the flash or touching a locked page; a block write answers 0x0D once more after its
// last byte. 0x03 device erase: 0x0D, then the arming bytes 0xDE, 0xAD, 0xA5 (another byte:
// answer 0x02), then the erase, answered 0x0D at its end. Any other command: 0x00.
//
// Flash erases to 0xFF and programming only clears bits. The lock byte, as latched at the last
// reset, locks the pages from 0 upwards, as many as its complement counts, and with any of
// them the lock byte's own page; block reads and writes touching a locked page are refused,
// device erase is still taken and lifts the lock. A flash write or erase with the supply
// monitor off is a flash error: the device resets.
#pragma once

#include <cstdint>
#include <span>

#include "presets.h"

namespace sim::c2 {

struct FpiFaults {
    bool busyStuck = false;     // InBusy reads 1 for ever
    bool noAnswer = false;      // no answer ever sets OutReady
    bool eraseRefused = false;  // device erase answered 0x02
    bool refuseBlocks = false;  // block commands answered 0x00
};

struct FpiCounts {
    uint64_t misuse = 0;      // FPDAT written while InBusy, or read without OutReady
    uint64_t blockReads = 0;  // block reads taken past their length
};

class Fpi {
  public:
    // Counts go to counts, which outlives the FPI.
    Fpi(const C2Preset& preset, std::span<uint8_t> flash, const FpiFaults& faults,
        FpiCounts* counts);

    // A device reset: the FPI stops, its command and both FPDAT flags are cleared, and the
    // lock byte is latched.
    void Reset();
    // The programming key: the FPI runs from at; bytes written before it are dropped.
    void Start(uint64_t at);
    void SetSupplyMonitor(bool on) { monitor_ = on; }

    void HostWrite(uint8_t value, uint64_t now);
    uint8_t HostRead(uint64_t now);
    // Bit 0 OutReady, bit 1 InBusy.
    uint8_t Status(uint64_t now);
    // True once after a flash error; the device then resets.
    bool TakeFlashError();

    bool PageLocked(uint32_t address) const;

  private:
    enum class Step : uint8_t { kCommand, kAddrHigh, kAddrLow, kLength, kRead, kWrite, kArm };

    void Advance(uint64_t now);
    void Take(uint8_t value, uint64_t at);
    void TakeLength(uint8_t value);
    void Answer(uint8_t value);
    bool RangeOpen(uint32_t address, uint32_t count) const;

    const C2Preset preset_;
    std::span<uint8_t> flash_;
    const FpiFaults faults_;
    FpiCounts& counts_;

    bool running_ = false, monitor_ = true, flashError_ = false;
    uint64_t startAt_ = 0;
    uint64_t freeAt_ = 0;  // the end of the last byte taken, programmed or read
    Step step_ = Step::kCommand;
    uint8_t command_ = 0;
    uint32_t address_ = 0, left_ = 0;
    int armed_ = 0;
    bool erasing_ = false;
    uint64_t eraseEnd_ = 0;
    bool inBusy_ = false, outReady_ = false;
    uint8_t in_ = 0, out_ = 0;
    uint64_t inAt_ = 0, outReadAt_ = 0;
    uint8_t lock_ = 0xFF;  // the lock byte at the last reset
};

}  // namespace sim::c2
