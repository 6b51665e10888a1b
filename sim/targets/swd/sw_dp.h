// The SWJ-DP at the wire level: JTAG-to-SWD switch, line reset, request header with parity,
// ACK OK/WAIT/FAULT with turnarounds, data with parity; and the DP registers (DPIDR, ABORT,
// CTRL/STAT with the power-up acknowledges, SELECT, RDBUFF) over the MEM-AP with posted reads.
#pragma once

#include <array>
#include <cstdint>

#include "chip_presets.h"
#include "mem_ap.h"
#include "swd_wire.h"

namespace sim::swd {

namespace dpreg {
constexpr uint32_t kOrunDetect = 1u << 0, kStickyOrun = 1u << 1, kStickyCmp = 1u << 4;
constexpr uint32_t kStickyErr = 1u << 5, kReadOk = 1u << 6, kWdataErr = 1u << 7;
constexpr uint32_t kCdbgRstReq = 1u << 26, kCdbgRstAck = 1u << 27;
constexpr uint32_t kCdbgPwrUpReq = 1u << 28, kCdbgPwrUpAck = 1u << 29;
constexpr uint32_t kCsysPwrUpReq = 1u << 30, kCsysPwrUpAck = 1u << 31;
constexpr uint32_t kSticky = kStickyOrun | kStickyCmp | kStickyErr | kWdataErr;
}  // namespace dpreg

enum class Ack : int { kOk = 1, kWait = 2, kFault = 4, kNone = 7 };

// Misbehaviours a test can ask of the target.
struct DpFaults {
    bool apAlwaysWait = false;    // the AP never gets its bus: every AP access answers WAIT
    bool powerUpRefused = false;  // the power-up requests are never acknowledged
    bool staleReadOk = false;     // CTRL/STAT keeps READOK from an earlier session
    bool badReadParity = false;   // every read's parity bit is the wrong one
};

class SwDp {
  public:
    SwDp(const ChipPreset& chip, MemAp& ap, const DpFaults& faults)
        : chip_(chip), ap_(ap), faults_(faults) {}

    void PowerOn();
    // A rising SWCLK edge with line the level on SWDIO; returns the DP's drive after it.
    Pin Rise(int line, uint64_t nowNs);
    Pin Drive() const { return drive_; }
    bool SwdMode() const { return swd_; }
    uint32_t CtrlStat() const { return ctrl_; }
    uint32_t Select() const { return select_; }

  private:
    enum class Phase {
        kLockout,
        kResetHigh,
        kIdle,
        kHeader,
        kTurn,
        kAck,
        kReadData,
        kReadParity,
        kTurnToHost,
        kWriteTurn,
        kWriteData,
        kWriteParity
    };
    void DetectSequences(int line);
    Ack Respond(uint64_t nowNs);
    void FinishWrite(uint64_t nowNs);
    void WriteDp(uint32_t addr, uint32_t value);
    Pin Out(int level) { return drive_ = Pin{true, level}; }
    Pin Release() { return drive_ = Pin{}; }

    const ChipPreset chip_;
    MemAp& ap_;
    const DpFaults faults_;

    bool swd_ = false;
    Phase phase_ = Phase::kLockout;
    Pin drive_;
    int ones_ = 0;
    uint16_t seq_ = 0;
    std::array<int, 16> onesBefore_{};
    int seqPos_ = 0;
    bool needIdcode_ = true;

    uint32_t header_ = 0;
    int bits_ = 0;
    bool reqAp_ = false, reqRead_ = false;
    uint32_t reqAddr_ = 0;
    Ack ack_ = Ack::kNone;
    uint32_t data_ = 0;

    uint32_t ctrl_ = 0, select_ = 0, wcr_ = 0, apBuffer_ = 0, lastRead_ = 0;
};

}  // namespace sim::swd
