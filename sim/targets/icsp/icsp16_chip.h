// The 16-bit ICSP chip: entry by the MCLR pulse and the 32-bit key 0x4D434851 (MSB first on
// rising PGC while MCLR is low), then the 4-bit commands SIX (24 bits LSB first, executed at the
// 24th; the first SIX only after exactly five extra clocks) and REGOUT (8 idle clocks, then VISI
// LSB first, each bit set at a falling PGC edge and the last one held until the next rising
// edge). A chip with executive memory enters Enhanced ICSP with the key 0x4D434850 when that
// memory is programmed, and its executive answers (icsp16_executive.h). MCLR low or the supply
// going away ends ICSP and all volatile state; another key leaves the chip silent until the next
// MCLR pulse. The wire minimums of the chip's profile (for Enhanced ICSP its own) are checked: a
// breach is reported and the chip leaves ICSP.
#pragma once

#include <cstdint>
#include <span>

#include "icsp16_cpu.h"
#include "icsp16_executive.h"
#include "icsp16_facts.h"
#include "icsp16_nvm.h"
#include "icsp_lines.h"

namespace sim::icsp16 {

struct ChipEnv {
    std::span<uint8_t> store;  // StoreBytes(preset) bytes of non-volatile memory
    Icsp16Stats& stats;
    Report report;  // one line per breach of the published rules
    NvmFaults faults;
    bool executiveFails = false;  // the executive answers every command with FAIL
};

class Icsp16Chip : public sim::icsp::IcspLines {
  public:
    Icsp16Chip(const Preset& preset, ChipEnv env);

    void Power(bool on, uint64_t ns) override;
    void Mclr(bool high, uint64_t ns) override;
    void Clock(bool rising, int pgd, uint64_t ns) override;
    void Data(int pgd, uint64_t ns) override;
    void Advance(uint64_t ns) override;
    int PgdDrive() const override {
        return state_ == State::kEnhanced ? executive_.Drive() : drive_;
    }

    bool InIcsp() const { return state_ == State::kIcsp; }
    bool InEnhancedIcsp() const { return state_ == State::kEnhanced; }

  private:
    enum class State { kOff, kReset, kRunning, kSilent, kIcsp, kEnhanced };
    enum class Phase { kExtraClocks, kCommand, kOperand, kIdle, kRead };

    void Rising(int pgd, uint64_t ns);
    void Falling(uint64_t ns);
    void Breach(const char* what, uint64_t got, uint64_t minimum);
    void Leave();  // ICSP ends: volatile state goes
    void Violation(const std::string& what);

    const Preset& preset_;
    const WireTiming* timing_;  // the profile's, or its Enhanced ICSP one
    Icsp16Stats& stats_;
    Report report_;
    Nvm nvm_;
    Cpu cpu_;
    Executive executive_;

    State state_ = State::kOff;
    Phase phase_ = Phase::kExtraClocks;
    int drive_ = -1;
    bool holding_ = false;  // the last VISI bit, released at the next rising edge
    uint64_t poweredAt_ = 0;
    uint64_t mclrAt_ = 0;
    uint64_t lastRise_ = 0, lastFall_ = 0, lastData_ = 0;
    bool clockSeen_ = false;  // a rising edge since the last MCLR change
    uint32_t shift_ = 0;
    int bits_ = 0;
    bool keyValid_ = true;
    uint32_t lowMinimum_ = 0;  // the low time the next rising edge needs
    uint16_t out_ = 0;         // VISI as REGOUT shifts it
};

}  // namespace sim::icsp16
