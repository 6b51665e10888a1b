// Power-up and connect, the clock measurement, the trim search and the power-down.
#include "bdm_byte_engine.h"
#include "byteeng.h"
#include "framework/engines/bdm_byte.h"
#include "framework/framework.h"
#include "target_pin_modes.h"

namespace eng = engine::bdm;

const BdmByteForm BdmBytes{.beforeFail = nullptr, .recvPauseUs = 0};

int WantedCount = 0;

namespace {

int Frequency() {
    return ConfigBlock[0] | ConfigBlock[1] << 8;
}

// A measured count at SetFreq(320), after a connect pulse of pulseUs; 0 ends the job.
int Count(int pulseUs, int waitUs) {
    BdmConnectPulse(pulseUs);
    const int count = BdmMeasureSync(waitUs);
    if (count == 0) BdmFail(0, 0, 0);
    return count;
}

}  // namespace

void CheckParams() {
    const int64_t word0 = ParamWords[0], word1 = ParamWords[1], length = AreaLength[0];
    if (Frequency() == 0) FatalExit("Frequency 0");
    if (word0 % 8 || word0 < 0 || word0 >= kMapEnd) FatalExit("Flash start not a phrase");
    if (length > kMapEnd) FatalExit("Flash beyond 0x10000");
    if (length < word0 || (length - word0) % 8) FatalExit("Flash not whole phrases");
    if (word1 < kEepromStart || word1 > kMapEnd || (word1 - kEepromStart) % 4)
        FatalExit("EEPROM not whole commands");
}

void TargetPowerOn() {
    BdmLinkStart();
    WantedCount = 16000000 / Frequency();
    SetTargetPinModes();
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFreq(320);
    BdmPowerSequence({2, 1, 10, 1, 10});
    BdmConnectPulse(10000);
    const int count = BdmMeasureSync(2000);
    LcdHex(84, static_cast<uint8_t>(count >> 8));
    LcdHex(86, static_cast<uint8_t>(count));
    if (count == 0) return BdmFail(0, 0, 0);
    SetFreq(40960 / count);
    DelayMs(1);
    BdmWriteByte(kConnectRegister, 0x00);
}

void BdmSync() {
    BdmWriteByte(kClockControl, 0x00);
    SetFreq(320);
    DelayMs(1);
    const int count = Count(100, 100);
    if (BdmFailed) return;
    const int f = 40960 / count;
    SetFreq(f);
    BdmWriteByte(kFclkdiv, f / 16 - 1);
}

void TargetPowerOff() {
    DelayUs(200);
    ClrPin(eng::kResetPin);
    PowerSwitch(1, 0);
    DelayMs(5);
}

void TrimSearch(uint8_t& fine, uint8_t& trim) {
    const bool fromChip = ConfigBlock[2] != 0;
    if (fromChip) {
        fine = BdmReadByte(static_cast<uint32_t>(ParamWords[2]));
        trim = BdmReadByte(static_cast<uint32_t>(ParamWords[3]));
    } else {
        fine = 0x01;
        BdmWriteByte(kFineTrim, 0x01);
        CountTrimSearch search(WantedCount, false);
        for (bool done = false; !done && !BdmFailed;) {
            BdmWriteByte(kTrim, search.Trim());
            BdmWriteByte(kClockControl, 0x20);
            SetFreq(320);
            DelayMs(1);
            const int count = Count(100, 100);
            if (BdmFailed) return;
            SetFreq(40960 / count);
            done = search.Take(count);
        }
        if (search.Failed()) return BdmFail(0, 0, 0);
        trim = static_cast<uint8_t>(search.Trim());
        LcdHex(102, trim);
    }
    BdmWriteByte(kTrim, trim);
    BdmWriteByte(kClockControl, 0x00);
    SetFreq(81920 / WantedCount);
    BdmWriteByte(kFclkdiv, 5120 / WantedCount - 1);
}
