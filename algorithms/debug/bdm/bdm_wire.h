// What every BDM program does on the background wire whichever engine image drives it (the
// bit engine, bdm_bit_engine.h, or the byte engine, bdm_byte_engine.h; their common bytes and
// lines in framework/engines/bdm_bit.h): the lines at power-up, the connect pulse, the sync
// measurement, and the bounded trim searches built on it.
//
// In the AUTO blank-check retry FailExit returns: a wait whose FailExit returned sets
// BdmFailed, and the wire does nothing more until the next BdmLinkStart.
#pragma once

#include <cstdint>

extern int BdmFailed;

// A new connection: the wire works again.
void BdmLinkStart();
// FailExit(a, b, c); when it returns (the AUTO blank-check retry) the wire stops.
void BdmFail(int32_t a, int b, int c);

// DelayMs for whole milliseconds, else DelayUs.
void BdmWait(int us);

// The connect pulse: the wire handed to engine byte 1 and held low for lowUs.
void BdmConnectPulse(int lowUs);
// The sync measurement: a sync request, waitUs for the answer, then the answer's length in
// synthesizer clocks (0 when none came).
int BdmMeasureSync(int waitUs);

// The power-up every BDM program makes, its order and waits its own.
struct BdmPowerUp {
    int firstSupply, secondSupply;  // PowerSwitch channels, switched on in this order
    int settleMs;                   // supplies on to reset released
    int resetToWireMs;              // reset released to the wire handed to engine byte 0
    int wireToNextMs;               // ... to whatever follows
};
// Before the supplies come on, lines 6, 7 and 3 low (the wire handed to byte 1 and driven low,
// the target in reset), the strobes high, engine byte 1 := 0 and SetFpgaByte4(1); then the
// supplies, reset (line 7) released and the wire handed back (line 6) with p's waits.
void BdmPowerSequence(const BdmPowerUp& p);

// A bounded trim search: every trim value is tried at most once, and the trim must stay
// within 0-255.
class TrimTrials {
  public:
    // False when value was tried before or lies outside 0-255; else it counts as tried.
    bool Take(int value);

  private:
    uint32_t tried_[8] = {};
};

// A trim search for a wanted sync count: one trial per trim from 0x80, a count above the
// wanted one (a clock too slow) lowering the trim, one below raising it. It ends on the wanted
// count, or where the count crosses it, at the nearer of the two trims; with stopAtEnds also
// at trim 0x00 or 0xFF (else the trim wraps at 8 bits). 256 trials without an end fail it.
class CountTrimSearch {
  public:
    CountTrimSearch(int wanted, bool stopAtEnds) : wanted_(wanted), stopAtEnds_(stopAtEnds) {}

    int Trim() const { return trim_; }  // the trim to try next, then the result
    // The count the trial at Trim() measured; true once the search has ended.
    bool Take(int count);
    bool Failed() const { return failed_; }

  private:
    int wanted_;
    bool stopAtEnds_;
    int trim_ = 0x80;
    int trials_ = 0;
    bool havePrevious_ = false;
    int previousTrim_ = 0, previousCount_ = 0;
    bool failed_ = false;
};
