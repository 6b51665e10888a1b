// A BDM chip's address space as its background-debug commands see it: the flash module's
// registers, the clock registers, the memory windows (through their page registers), and
// plain registers and RAM for every other address. Security is latched when reset ends: with
// the security byte's low two bits other than 10 the flash and the EEPROM read as 0. It knows
// nothing of the board: the non-volatile image is a span its owner provides, and every access
// carries its moment.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "clock.h"
#include "counts.h"
#include "flash_module.h"
#include "flash_store.h"

namespace sim::bdm {

struct ChipFaults {
    bool flashStuck = false;  // a flash command that starts never ends
    bool noHalt = false;      // the 32-bit core never reports itself halted
};

class Chip {
  public:
    Chip(const Preset& preset, std::span<uint8_t> image, Counts& counts, ClockChoice clock = {},
         ChipFaults faults = {});

    // Reset asserted (or power-on) at ns: registers, pages and the clock to their reset
    // values; a flash command that had not ended is lost.
    void Reset(uint64_t ns);
    // Reset released: the security byte is latched.
    void LatchSecurity();
    void PowerDown(uint64_t ns);

    uint8_t Read(uint32_t local, uint64_t ns);
    void Write(uint32_t local, uint8_t value, uint64_t ns);

    const Preset& preset() const { return preset_; }
    const TargetClock& Clock() const { return clock_; }
    bool Secured() const { return secured_; }
    // Security lifted until the next reset (the 32-bit core's mass erase).
    void Unsecure() { secured_ = false; }
    FlashStore& Store() { return store_; }
    const ChipFaults& Faults() const { return faults_; }
    Counts& Tally() { return counts_; }

  private:
    struct Place {
        Memory memory;
        uint32_t global;
    };
    bool Locate(uint32_t local, Place& place);

    const Preset& preset_;
    Counts& counts_;
    FlashStore store_;
    TargetClock clock_;
    std::unique_ptr<FlashModule> module_;
    std::unordered_map<uint32_t, uint8_t> regs_;
    ChipFaults faults_;
    bool secured_ = false;
};

// True when the security byte leaves the chip open (low two bits 10).
constexpr bool SecurityOpen(uint8_t byte) {
    return (byte & 3) == 2;
}

}  // namespace sim::bdm
