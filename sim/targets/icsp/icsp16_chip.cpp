/*
 * Models the chip's side of the wires as a state machine driven by timestamped MCLR, PGC and PGD
 * events. MCLR low opens a key window, MCLR high judges the bits clocked in it, and a right key
 * opens plain or Enhanced ICSP. In plain ICSP the rising edges assemble commands and 24-bit words
 * for the CPU model and the falling edges put VISI on PGD; in Enhanced ICSP the edges go to the
 * executive. Both work on the same Nvm. Intervals are unsigned differences, so calls must come in
 * time order.
 */
#include "icsp16_chip.h"

#include <algorithm>
#include <string>

namespace sim::icsp16 {
namespace {

constexpr uint32_t kEntryKey = 0x4D434851;
constexpr int kExtraClocks = 5;
constexpr int kIdleClocks = 8;

}  // namespace

Icsp16Chip::Icsp16Chip(const Preset& preset, ChipEnv env)
    : preset_(preset),
      timing_(&preset.profile->timing),
      stats_(env.stats),
      report_(env.report),
      nvm_(preset, env.store, env.faults, env.stats, env.report),
      cpu_(preset, nvm_, env.stats, env.report),
      executive_(preset, nvm_, env.stats, env.report, env.executiveFails) {}

void Icsp16Chip::Violation(const std::string& what) {
    ++stats_.violations;
    if (report_) report_(what);
}

// Once a minimum is broken the rest of the stream must have no effect: Clock and Data ignore
// kSilent, and a new key can be clocked only after MCLR goes low again. Leave runs only when a
// session was open.
void Icsp16Chip::Breach(const char* what, uint64_t got, uint64_t minimum) {
    Violation(std::string(what) + ": " + std::to_string(got) + " ns, at least " +
              std::to_string(minimum) + " ns");
    if (state_ == State::kIcsp || state_ == State::kEnhanced) Leave();
    state_ = State::kSilent;
    keyValid_ = false;
}

// Sets no state_, so each caller must choose the next one. The timing pointer goes back to the
// plain profile because the next key is checked against it even after an Enhanced session.
void Icsp16Chip::Leave() {
    drive_ = -1;
    holding_ = false;
    cpu_.Reset();
    executive_.Reset();
    timing_ = &preset_.profile->timing;
}

void Icsp16Chip::Power(bool on, uint64_t ns) {
    Leave();
    // Power on gives a running chip, not one in reset, so MCLR still has to go low before key bits
    // are accepted.
    state_ = on ? State::kRunning : State::kOff;
    poweredAt_ = ns;
}

void Icsp16Chip::Mclr(bool high, uint64_t ns) {
    if (state_ == State::kOff) return;
    if (!high) {
        if (state_ == State::kIcsp || state_ == State::kEnhanced) Leave();
        state_ = State::kReset;
        // Plain ICSP uses shift_ and bits_ for commands too, so leftovers from a session cut short
        // would otherwise become part of the key.
        shift_ = 0;
        bits_ = 0;
        keyValid_ = true;
        clockSeen_ = false;
        mclrAt_ = ns;
        return;
    }
    const State from = state_;
    state_ = State::kRunning;
    mclrAt_ = ns;
    clockSeen_ = false;
    if (from != State::kReset || bits_ == 0) return;  // a plain reset: the chip runs its code
    state_ = State::kSilent;
    // Without an executive, or with its memory unprogrammed, this key is refused like any wrong
    // one.
    const bool enhanced =
        shift_ == kExecutiveKey && preset_.executive != 0 && nvm_.ExecutivePresent();
    // shift_ keeps just the last 32 bits while bits_ counts every clock, so 33 clocks that end in
    // the right key are still refused.
    if (bits_ != 32 || (shift_ != kEntryKey && !enhanced) || !keyValid_) {
        ++stats_.refusedEntries;
        return;
    }
    if (ns - poweredAt_ < timing_->supplyToMclr) {
        Breach("supply to MCLR rising", ns - poweredAt_, timing_->supplyToMclr);
        ++stats_.refusedEntries;
        return;
    }
    ++stats_.entries;
    // bits_ is 32 here and next counts the extra clocks, so it must restart at zero.
    bits_ = 0;
    shift_ = 0;
    cpu_.Reset();
    nvm_.Enter();
    if (enhanced) {
        ++stats_.enhancedEntries;
        state_ = State::kEnhanced;
        // Switched before the first clock arrives, so that clock's wait after MCLR is already
        // measured by the Enhanced figures.
        timing_ = &preset_.profile->enhanced;
        lowMinimum_ = timing_->clockLow;
        executive_.Reset();
        return;
    }
    state_ = State::kIcsp;
    phase_ = Phase::kExtraClocks;
    lowMinimum_ = timing_->clockLow;
}

void Icsp16Chip::Data(int pgd, uint64_t ns) {
    if (state_ != State::kIcsp && state_ != State::kReset && state_ != State::kEnhanced) return;
    // The executive must also see PGD being let go, since that starts a received command; hence
    // the call stands before the return below.
    if (state_ == State::kEnhanced) executive_.Data(pgd, ns);
    if (pgd < 0) return;  // let go
    lastData_ = ns;
    if (clockSeen_ && ns - lastRise_ < timing_->dataHold) {
        Breach("PGD hold after the rising edge", ns - lastRise_, timing_->dataHold);
    }
}

void Icsp16Chip::Advance(uint64_t ns) {
    if (state_ == State::kEnhanced) executive_.Advance(ns);
}

void Icsp16Chip::Clock(bool rising, int pgd, uint64_t ns) {
    stats_.lastEdgeNs = ns;
    if (rising) ++stats_.clocks;
    if (state_ != State::kIcsp && state_ != State::kReset && state_ != State::kEnhanced) return;
    if (rising) {
        Rising(pgd, ns);
    } else {
        Falling(ns);
    }
}

void Icsp16Chip::Rising(int pgd, uint64_t ns) {
    // With no earlier edge in this window, low time and period have no meaning, so the wait is
    // measured from MCLR instead.
    if (!clockSeen_) {
        // The first clock after an MCLR edge: the key needs P18, ICSP's first clock P7.
        const uint64_t wait =
            state_ == State::kReset ? timing_->mclrLowToKey : timing_->mclrToFirstClock;
        if (ns - mclrAt_ < wait) {
            Breach(state_ == State::kReset ? "MCLR low to the first key clock"
                                           : "MCLR high to the first clock",
                   ns - mclrAt_, wait);
            return;
        }
    } else {
        if (ns - lastFall_ < lowMinimum_) {
            Breach("PGC low", ns - lastFall_, lowMinimum_);
            return;
        }
        if (ns - lastRise_ < timing_->clockPeriod) {
            Breach("PGC period", ns - lastRise_, timing_->clockPeriod);
            return;
        }
    }
    // The second condition limits the check to a level set since the last rising edge.
    if (ns - lastData_ < timing_->dataSetup && lastData_ > lastRise_) {
        Breach("PGD setup before the rising edge", ns - lastData_, timing_->dataSetup);
        return;
    }
    clockSeen_ = true;
    lastRise_ = ns;
    // A longer gap asked for by the previous bit is used up here; the phases below may raise the
    // minimum again for the next rising edge alone.
    lowMinimum_ = timing_->clockLow;
    if (state_ == State::kEnhanced) {
        executive_.Rising(pgd, ns);
        return;
    }
    if (state_ == State::kReset) {
        // The first bit ends up highest. A pgd of -1, nobody driving, counts as 1 because of the
        // mask.
        shift_ = shift_ << 1 | static_cast<uint32_t>(pgd & 1);
        ++bits_;
        return;
    }
    if (holding_) {  // the chip lets go of PGD as the next command starts
        holding_ = false;
        drive_ = -1;
    }
    switch (phase_) {
        case Phase::kExtraClocks:
            if (++bits_ == kExtraClocks) {
                phase_ = Phase::kCommand;
                bits_ = 0;
            }
            break;
        case Phase::kCommand:
            // Commands come lowest bit first, the reverse of the key: bits 1, 0, 0, 0 give 1,
            // which is REGOUT.
            shift_ |= static_cast<uint32_t>(pgd & 1) << bits_;
            if (++bits_ < 4) break;
            bits_ = 0;
            if (shift_ == 0) {
                phase_ = Phase::kOperand;
                lowMinimum_ = std::max(timing_->clockLow, timing_->commandToOperand);
            } else if (shift_ == 1) {
                phase_ = Phase::kIdle;
                ++stats_.regout;
                ++stats_.regoutSinceStart;
            } else {
                Violation("reserved ICSP command " + std::to_string(shift_));
                Leave();
                state_ = State::kSilent;
            }
            shift_ = 0;
            break;
        case Phase::kOperand:
            shift_ |= static_cast<uint32_t>(pgd & 1) << bits_;
            if (++bits_ < 24) break;
            // The word runs at its 24th rising edge. The result is not used: a word that breaks a
            // CPU rule is reported there and the session goes on.
            cpu_.Six(shift_, ns);
            phase_ = Phase::kCommand;
            bits_ = 0;
            shift_ = 0;
            lowMinimum_ = std::max(timing_->clockLow, timing_->operandToCommand);
            break;
        // The idle and read phases just count here; Falling acts on the count, because VISI bits
        // change at falling edges.
        case Phase::kIdle:
            ++bits_;
            break;
        case Phase::kRead:
            ++bits_;
            break;
    }
}

void Icsp16Chip::Falling(uint64_t ns) {
    if (clockSeen_ && ns - lastRise_ < timing_->clockHigh) {
        Breach("PGC high", ns - lastRise_, timing_->clockHigh);
        return;
    }
    lastFall_ = ns;
    if (state_ == State::kEnhanced) executive_.Falling(ns);
    if (state_ != State::kIcsp) return;
    // The fall of the eighth idle clock already shows bit 0, so the reader can sample it at the
    // next rising edge. VISI is copied to out_ once for the whole transfer.
    if (phase_ == Phase::kIdle && bits_ == kIdleClocks) {
        out_ = cpu_.Visi();
        drive_ = out_ & 1;
        phase_ = Phase::kRead;
        bits_ = 0;
        lowMinimum_ = std::max(timing_->clockLow, timing_->commandToRead);
    } else if (phase_ == Phase::kRead) {
        // After the first read clock bits_ is 1 and bit 1 goes out, after the fifteenth bit 15.
        // The sixteenth fall leaves bit 15 standing and returns to commands, so a REGOUT takes 4 +
        // 8 + 16 = 28 clocks.
        if (bits_ < 16) {
            drive_ = out_ >> bits_ & 1;
        } else {
            holding_ = true;
            phase_ = Phase::kCommand;
            bits_ = 0;
            lowMinimum_ = std::max(timing_->clockLow, timing_->operandToCommand);
        }
    }
}

}  // namespace sim::icsp16
