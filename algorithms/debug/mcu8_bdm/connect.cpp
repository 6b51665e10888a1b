// Power-up and connect of the 8-bit programs: the clock measured (twice, with the clock
// divider from SpeedClass between, or once and then the clock set-up of the linear program),
// and the power-down.
#include <cstdio>

#include "bdm_bit_engine.h"
#include "framework/engines/bdm_bit.h"
#include "framework/framework.h"
#include "mcu8_bdm.h"
#include "target_pin_modes.h"

namespace eng = engine::bdm;

int FlashDivider = 0;
int FactoryTrim = 0xFF;

namespace {

constexpr uint32_t kIcsc2 = 0x0049;
constexpr uint8_t kIcsc2BySpeed[] = {0x00, 0x40, 0x80};
constexpr int kPulseUs = 10000;

// The clock in units of 100 kHz measured at SetFreq(160); 0 when the target did not answer.
int Measured(int waitUs) {
    const int count = BdmMeasureSync(waitUs);
    if (count == 0) {
        BdmFail(0, 0, 0);
        return 0;
    }
    return 20480 / count;
}

void TakeClock(int f, int bitDelayAdd) {
    BdmBitDelay = 160 / f + bitDelayAdd;
    FlashDivider = f / 2 - 1;
}

}  // namespace

uint32_t TrimAddress() {
    return Variant.eeprom ? kNvIcsTrim : 0xFF00u + ParamBytes[0];
}

void BdmSync() {
    if (BdmFailed) return;
    SetFreq(160);
    BdmConnectPulse(kPulseUs);
    const int f = Measured(2000);
    if (BdmFailed) return;
    SetFreq(f);
    TakeClock(f, Variant.bitDelayAdd);
}

void TargetPowerOn() {
    BdmLinkStart();
    SetTargetPinModes();
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFreq(160);
    BdmPowerSequence({2, 1, 10, 5, 10});
    BdmSync();
    if (!Variant.icsAtConnect || BdmFailed) return;
    FactoryTrim = BdmReadMem(kNvIcsTrim);
    BdmWriteMem(kIcsc2, kIcsc2BySpeed[SpeedClass]);
    DelayMs(100);
    BdmSync();
}

void ClockSetUp() {
    if (BdmFailed) return;
    BdmWriteMem(static_cast<uint32_t>(ParamWords[2]), 0x00);
    BdmWriteMem(static_cast<uint32_t>(ParamWords[3]), 0x51);
    SetFreq(160);
    DelayMs(50);
    BdmConnectPulse(kPulseUs);
    const int f = Measured(5000);
    if (BdmFailed) return;
    SetFreq(f + 1);
    DelayMs(50);
    TakeClock(f, 2);
}

void Connect() {
    TargetPowerOn();
    if (Variant.clockSetUp) ClockSetUp();
}

void TargetPowerOff(int failed) {
    BdmWait(Variant.powerOffWaitUs);
    ClrPin(eng::kResetPin);
    PowerSwitch(2, 0);
    PowerSwitch(1, 0);
    SetLevel(2, 0);
    SetLevel(1, 0);
    DelayMs(10);
    if (failed) std::printf("Operate fail\n");
}
