#include "sw_dp.h"

#include <bit>

namespace sim::swd {
using namespace dpreg;

namespace {
constexpr uint16_t kJtagToSwd = 0xE79E, kSwdToJtag = 0xE73C;
constexpr int kLineResetOnes = 50;
int Parity(uint32_t v) {
    return std::popcount(v) & 1;
}
}  // namespace

void SwDp::PowerOn() {
    swd_ = chip_.swdOnly;  // an SWJ-DP comes up in JTAG
    phase_ = Phase::kLockout;
    drive_ = {};
    ones_ = 0;
    seq_ = 0;
    onesBefore_.fill(0);
    needIdcode_ = true;
    ctrl_ = faults_.staleReadOk ? kReadOk : 0;
    select_ = wcr_ = apBuffer_ = lastRead_ = 0;
}

void SwDp::DetectSequences(int line) {
    onesBefore_[seqPos_] = ones_;
    seqPos_ = (seqPos_ + 1) % 16;
    seq_ = static_cast<uint16_t>((seq_ >> 1) | (line << 15));
    ones_ = line ? ones_ + 1 : 0;
    // The select sequences count only after a line reset (at least 50 ones).
    if (onesBefore_[seqPos_] < kLineResetOnes) return;
    if (!swd_ && seq_ == kJtagToSwd) {
        swd_ = true;
        phase_ = Phase::kLockout;
    } else if (swd_ && seq_ == kSwdToJtag) {
        swd_ = false;
        Release();
    }
}

Pin SwDp::Rise(int line, uint64_t nowNs) {
    const bool hostSlot = !drive_.driven;
    if (hostSlot) {
        DetectSequences(line);
    } else {
        ones_ = 0;
    }
    if (!swd_) return Release();
    if (hostSlot && ones_ >= kLineResetOnes) {
        phase_ = Phase::kResetHigh;
        return Release();
    }

    switch (phase_) {
        case Phase::kLockout:
            return Release();
        case Phase::kResetHigh:
            if (!line) {
                phase_ = Phase::kIdle;
                needIdcode_ = true;
            }
            return Release();
        case Phase::kIdle:
            if (line) {
                header_ = 1;
                bits_ = 1;
                phase_ = Phase::kHeader;
            }
            return Release();
        case Phase::kHeader: {
            header_ |= static_cast<uint32_t>(line) << bits_++;
            if (bits_ < 8) return Release();
            const uint32_t body = (header_ >> 1) & 0xF;
            const bool parityOk = ((header_ >> 5) & 1) == static_cast<uint32_t>(Parity(body));
            const bool framed = ((header_ >> 6) & 1) == 0 && ((header_ >> 7) & 1) == 1;
            if (!parityOk || !framed) {
                phase_ = Phase::kLockout;  // protocol error: silent until a line reset
                return Release();
            }
            reqAp_ = header_ & 2;
            reqRead_ = header_ & 4;
            reqAddr_ = ((header_ >> 3) & 3) << 2;
            phase_ = Phase::kTurn;
            return Release();
        }
        case Phase::kTurn:
            ack_ = Respond(nowNs);
            if (ack_ == Ack::kNone) {
                phase_ = Phase::kLockout;
                return Release();
            }
            bits_ = 0;
            phase_ = Phase::kAck;
            return Out(static_cast<int>(ack_) & 1);
        case Phase::kAck:
            if (++bits_ < 3) return Out((static_cast<int>(ack_) >> bits_) & 1);
            if (ack_ != Ack::kOk) {
                phase_ = Phase::kTurnToHost;
                return Release();
            }
            bits_ = 0;
            if (reqRead_) {
                phase_ = Phase::kReadData;
                return Out(data_ & 1);
            }
            phase_ = Phase::kWriteTurn;
            return Release();
        case Phase::kReadData:
            if (++bits_ < 32) return Out((data_ >> bits_) & 1);
            phase_ = Phase::kReadParity;
            return Out(Parity(data_) ^ (faults_.badReadParity ? 1 : 0));
        case Phase::kReadParity:
            phase_ = Phase::kTurnToHost;
            return Release();
        case Phase::kTurnToHost:
            phase_ = Phase::kIdle;
            return Release();
        case Phase::kWriteTurn:
            bits_ = 0;
            data_ = 0;
            phase_ = Phase::kWriteData;
            return Release();
        case Phase::kWriteData:
            data_ |= static_cast<uint32_t>(line) << bits_;
            if (++bits_ == 32) phase_ = Phase::kWriteParity;
            return Release();
        case Phase::kWriteParity:
            if (line != Parity(data_))
                ctrl_ |= kWdataErr;
            else
                FinishWrite(nowNs);
            phase_ = Phase::kIdle;
            return Release();
    }
    return Release();
}

Ack SwDp::Respond(uint64_t nowNs) {
    const bool idcodeRead = !reqAp_ && reqRead_ && reqAddr_ == 0;
    if (needIdcode_ && !idcodeRead) return Ack::kNone;  // locked out until DPIDR is read
    if (idcodeRead) {
        needIdcode_ = false;
        data_ = lastRead_ = chip_.dpidr;
        return Ack::kOk;
    }
    const bool stickyAllowed =
        !reqAp_ && ((reqRead_ && reqAddr_ == 4) || (!reqRead_ && reqAddr_ == 0));
    if ((ctrl_ & kSticky) && !stickyAllowed) return Ack::kFault;

    const bool rdbuff = !reqAp_ && reqRead_ && reqAddr_ == 0xC;
    if (reqAp_ || rdbuff) {
        if (reqAp_ && !(ctrl_ & kCdbgPwrUpAck)) {
            ctrl_ |= kStickyErr;
            return Ack::kFault;
        }
        if (faults_.apAlwaysWait || ap_.Busy(nowNs)) {
            if (ctrl_ & kOrunDetect) ctrl_ |= kStickyOrun;
            if (reqRead_) ctrl_ &= ~kReadOk;
            return Ack::kWait;
        }
    }
    if (!reqRead_) return Ack::kOk;  // writes act once their data has arrived

    if (reqAp_) {
        const uint8_t addr = static_cast<uint8_t>((select_ & 0xF0) | reqAddr_);
        MemAp::Result r = (select_ >> 24) == 0 ? ap_.Read(addr, nowNs) : MemAp::Result{};
        data_ = apBuffer_;  // posted: this read returns the previous one's result
        apBuffer_ = r.value;
        // READOK tells whether the read started now succeeded; a bus error leaves it clear.
        if (r.ok)
            ctrl_ |= kReadOk;
        else
            ctrl_ = (ctrl_ | kStickyErr) & ~kReadOk;
    } else if (rdbuff) {
        data_ = apBuffer_;
        ctrl_ |= kReadOk;
    } else if (reqAddr_ == 4) {
        data_ = (select_ & 1) ? wcr_ : ctrl_;
    } else {
        data_ = lastRead_;  // RESEND
    }
    lastRead_ = data_;
    return Ack::kOk;
}

void SwDp::FinishWrite(uint64_t nowNs) {
    if (!reqAp_) {
        WriteDp(reqAddr_, data_);
        return;
    }
    if ((select_ >> 24) != 0) return;  // no AP at that number
    const uint8_t addr = static_cast<uint8_t>((select_ & 0xF0) | reqAddr_);
    if (!ap_.Write(addr, data_, nowNs).ok) ctrl_ |= kStickyErr;
}

void SwDp::WriteDp(uint32_t addr, uint32_t value) {
    switch (addr) {
        case 0x0:  // ABORT
            if (value & 1) ap_.Abort();
            if (value & (1u << 1)) ctrl_ &= ~kStickyCmp;
            if (value & (1u << 2)) ctrl_ &= ~kStickyErr;
            if (value & (1u << 3)) ctrl_ &= ~kWdataErr;
            if (value & (1u << 4)) ctrl_ &= ~kStickyOrun;
            break;
        case 0x4:
            if (select_ & 1) {
                wcr_ = value;
                break;
            }
            {
                constexpr uint32_t kWritable =
                    kOrunDetect | 0x0C | 0x00FFFF00 | kCdbgRstReq | kCdbgPwrUpReq | kCsysPwrUpReq;
                uint32_t v = (ctrl_ & ~kWritable & ~(kCdbgRstAck | kCdbgPwrUpAck | kCsysPwrUpAck)) |
                             (value & kWritable);
                if (v & kCdbgRstReq) v |= kCdbgRstAck;
                if (!faults_.powerUpRefused) {
                    if (v & kCdbgPwrUpReq) v |= kCdbgPwrUpAck;
                    if (v & kCsysPwrUpReq) v |= kCsysPwrUpAck;
                }
                ctrl_ = v;
                ap_.SetSystemPowered(v & kCsysPwrUpAck);
            }
            break;
        case 0x8:
            select_ = value;
            break;
        default:
            break;
    }
}

}  // namespace sim::swd
