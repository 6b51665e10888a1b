// The searches for the trim that gives the wanted internal reference frequency. Both are
// bounded: a trim value is tried at most once, and the trim stays within 0-255; a search that
// runs out of values ends the job with FailExit(0, 0, 0).
#include "bdm_bit_engine.h"
#include "framework/framework.h"
#include "mcu8_bdm.h"

namespace {

constexpr uint32_t kIcsc2 = 0x0049, kIcstrm = 0x004A;
constexpr int kFreqMin = 31250, kFreqMax = 39063;
constexpr int kResetTrim = 0x80;

int WantedFrequency() {
    return ConfigBlock[Variant.freqByte] | ConfigBlock[Variant.freqByte + 1] << 8;
}

void ShowWanted(int b) {
    LcdHex(84, static_cast<uint8_t>(b >> 8));
    LcdHex(86, static_cast<uint8_t>(b));
}

// One measurement of the trimmed clock: the count at SetFreq(freq), 0 ends the job.
int TrialCount(int freq, int waitMs) {
    SetFreq(freq);
    if (waitMs) DelayMs(waitMs);
    BdmConnectPulse(1000);
    const int count = BdmMeasureSync(1000);
    if (count == 0) BdmFail(0, 0, 0);
    return count;
}

}  // namespace

// The DCO (512 times the reference, in kHz) against the wanted one within 96 kHz, from trim
// 0x80 up (count too short) or down; the trim wraps at 8 bits.
int IcsTrimSearch() {
    const int a = WantedFrequency();
    const int b = a * 512 / 1000;
    ShowWanted(b);
    if (a < kFreqMin || a > kFreqMax) return FactoryTrim;
    TargetPowerOn();
    BdmWriteMem(kIcsc2, 0x00);
    DelayMs(100);
    BdmSync();
    TrimTrials trials;
    int trim = kResetTrim;
    while (!BdmFailed) {
        if (!trials.Take(trim)) {
            BdmFail(0, 0, 0);
            break;
        }
        BdmWriteMem(kIcstrm, trim);
        const int count = TrialCount(160, 10);
        if (BdmFailed) break;
        const int d = 2048000 / count;
        SetFreq(d / 100);
        LcdHex(89, static_cast<uint8_t>(d >> 8));
        LcdHex(91, static_cast<uint8_t>(d));
        if (d > b + 96) {
            trim = (trim + 1) & 0xFF;
        } else if (d >= b - 96) {
            TargetPowerOff(0);
            break;
        } else {
            trim = (trim - 1) & 0xFF;
        }
    }
    return trim;
}

// The measured clock over ParamBytes byte 1 against the wanted one within 2, one power cycle
// per trial; the trim kept is one below the trial that met it.
int LinearTrimSearch() {
    const int a = WantedFrequency();
    const int b = a * 32 / 1000;
    ShowWanted(b);
    const uint32_t trimRegister = static_cast<uint32_t>(ParamWords[1]);
    int trim = kResetTrim;
    if (a < kFreqMin || a > kFreqMax) {
        TargetPowerOn();
        trim = BdmReadMem(TrimAddress());
        TargetPowerOff(0);
    } else {
        TrimTrials trials;
        while (!BdmFailed) {
            if (!trials.Take(trim)) {
                BdmFail(0, 0, 0);
                break;
            }
            TargetPowerOn();
            BdmWriteMem(trimRegister, trim);
            const int count = TrialCount(320, 0);
            if (BdmFailed) break;
            const int m = 4096000 / count / ParamBytes[1] / 4;
            LcdHex(89, static_cast<uint8_t>(m >> 8));
            LcdHex(91, static_cast<uint8_t>(m));
            TargetPowerOff(0);
            if (m > b + 2) {
                ++trim;
            } else if (m >= b - 2) {
                --trim;
                break;
            } else {
                --trim;
            }
        }
    }
    LcdHex(102, static_cast<uint8_t>(trim));
    return trim;
}
