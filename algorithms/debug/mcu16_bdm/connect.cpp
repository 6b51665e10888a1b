// Power-up and connect, the second sync measurement and the power-down of the 16-bit
// programs.
#include "bdm_bit_engine.h"
#include "framework/engines/bdm_bit.h"
#include "framework/framework.h"
#include "mcu16_bdm.h"
#include "target_pin_modes.h"

namespace eng = engine::bdm;

int FlashDivider = 0;

int ClockRule::Of(int f) const {
    if (divisor) return f / divisor + addend;
    return numerator ? numerator / f + addend : addend;
}

namespace {

constexpr int kSyncWaitUs = 2000, kPulseUs = 10000;

// The measured clock in units of 100 kHz; a target that did not answer ends the job.
int MeasuredClock() {
    const int count = BdmMeasureSync(kSyncWaitUs);
    if (count == 0) {
        BdmFail(0, 0, 0);
        return 0;
    }
    return Variant.clockNumerator / count;
}

}  // namespace

void TargetPowerOn() {
    BdmLinkStart();
    SetTargetPinModes();
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFreq(Variant.syncFreq);
    GBankAddr.Write8(eng::kSyncStart, 0);
    BdmPowerSequence({1, 2, 100, Variant.resetToWireMs, Variant.wireToPulseMs});
    BdmConnectPulse(kPulseUs);
    const int f = MeasuredClock();
    if (BdmFailed) return;
    SetFreq(f + Variant.freqAbove);
    BdmBitDelay = Variant.bitDelay.Of(f);
    FlashDivider = Variant.divider.Of(f);
    if (Variant.connectWrite) BdmWriteMem(Variant.connectWrite, Variant.connectValue);
}

void BdmSync() {
    if (BdmFailed) return;
    SetFreq(Variant.syncFreq);
    DelayMs(50);
    BdmConnectPulse(kPulseUs);
    const int count = BdmMeasureSync(kSyncWaitUs);
    LcdHex(96, static_cast<uint8_t>(count >> 8));
    LcdHex(98, static_cast<uint8_t>(count));
    if (count == 0) return BdmFail(0, 0, 0);
    const int f = Variant.clockNumerator / count;
    SetFreq(f);
    BdmBitDelay = Variant.syncBitDelay.Of(f);
    FlashDivider = Variant.syncDivider.Of(f);
}

void TargetPowerOff() {
    DelayMs(Variant.powerOffDelayMs);
    ClrPin(eng::kResetPin);
    SetLevel(2, 0);
    SetLevel(1, 0);
    PowerSwitch(1, 0);
    PowerSwitch(2, 0);
    DelayMs(100);
}
