// The lines at power-up, the connect pulse, the sync measurement and the trim searches of every
// BDM program.
#include "bdm_wire.h"

#include <cstdlib>

#include "framework/engines/bdm_bit.h"
#include "framework/framework.h"

namespace eng = engine::bdm;

int BdmFailed = 0;

void BdmFail(int32_t a, int b, int c) {
    FailExit(a, static_cast<int16_t>(b), static_cast<int16_t>(c));
    BdmFailed = 1;
}

void BdmLinkStart() {
    BdmFailed = 0;
}

void BdmWait(int us) {
    if (us % 1000 == 0)
        DelayMs(us / 1000);
    else
        DelayUs(us);
}

void BdmConnectPulse(int lowUs) {
    GBankAddr.Write8(eng::kWireLevel, 1);
    ClrPin(eng::kHandPin);
    GBankAddr.Write8(eng::kWireLevel, 0);
    BdmWait(lowUs);
    GBankAddr.Write8(eng::kWireLevel, 1);
    SetPin(eng::kHandPin);
}

int BdmMeasureSync(int waitUs) {
    GBankAddr.Write8(eng::kSyncStart, 1);
    BdmWait(waitUs);
    const int count =
        GBankAddr.Read8(eng::kSyncCountHigh) << 8 | GBankAddr.Read8(eng::kSyncCountLow);
    GBankAddr.Write8(eng::kSyncStart, 0);
    return count;
}

void BdmPowerSequence(const BdmPowerUp& p) {
    ClrPin(eng::kHandPin);
    ClrPin(eng::kResetPin);
    ClrPin(eng::kLowPin);
    SetPin(eng::kSendPin);
    SetPin(eng::kRecvPin);
    GBankAddr.Write8(eng::kWireLevel, 0);
    SetFpgaByte4(1);
    PowerSwitch(p.firstSupply, 1);
    PowerSwitch(p.secondSupply, 1);
    DelayMs(p.settleMs);
    SetPin(eng::kResetPin);
    DelayMs(p.resetToWireMs);
    SetPin(eng::kHandPin);
    DelayMs(p.wireToNextMs);
}

bool TrimTrials::Take(int value) {
    if (value < 0 || value > 255) return false;
    uint32_t& word = tried_[value / 32];
    const uint32_t bit = 1u << (value % 32);
    if (word & bit) return false;
    word |= bit;
    return true;
}

bool CountTrimSearch::Take(int count) {
    if (failed_) return true;
    ++trials_;
    const int off = count - wanted_;
    bool done = off == 0;
    if (!done && havePrevious_ && (off > 0) != (previousCount_ > wanted_)) {
        // Crossed: the trim whose count is nearer the wanted one.
        if (std::abs(previousCount_ - wanted_) < std::abs(off)) trim_ = previousTrim_;
        done = true;
    }
    if (!done && stopAtEnds_ && (trim_ == 0x00 || trim_ == 0xFF)) done = true;
    if (done) return true;
    if (trials_ >= 256) {
        failed_ = true;
        return true;
    }
    havePrevious_ = true;
    previousTrim_ = trim_;
    previousCount_ = count;
    trim_ = (trim_ + (off > 0 ? -1 : 1)) & 0xFF;
    return false;
}
