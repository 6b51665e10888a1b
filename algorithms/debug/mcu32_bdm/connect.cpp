// Power-up and connect with its reconnect, the clock measurement, the trim search, the
// power-down, and the 32-bit core's commands on the byte engine.
#include "bdm_byte_engine.h"
#include "framework/engines/bdm_byte.h"
#include "framework/framework.h"
#include "mcu32_bdm.h"
#include "target_pin_modes.h"

namespace eng = engine::bdm;

const BdmByteForm BdmBytes{.beforeFail = TargetPowerOff, .recvPauseUs = 1};

int FlashDivider = 0;
int WantedCount = 0;

namespace {

bool Connected = false;

struct ClockValues {
    uint8_t a, b;
};
constexpr ClockValues kBySpeed[] = {{0x00, 0x01}, {0x00, 0x00}, {0x40, 0x00}};

int Frequency() {
    return ConfigBlock[0] | ConfigBlock[1] << 8;
}

uint32_t Word(int i) {
    return static_cast<uint32_t>(ParamWords[i]);
}

void Address(uint32_t a) {
    BdmSendByte(static_cast<int>(a >> 16 & 0xFF));
    BdmSendByte(static_cast<int>(a >> 8 & 0xFF));
    BdmSendByte(static_cast<int>(a & 0xFF));
}

// A trial's count at SetFreq(160) after a 10 ms connect pulse; 0 ends the job.
int TrialCount() {
    SetFreq(160);
    DelayMs(1);
    BdmConnectPulse(10000);
    const int count = BdmMeasureSync(2000);
    if (count == 0) Fail(0, 0, 0);
    return count;
}

}  // namespace

void CheckParams() {
    if (Frequency() == 0) FatalExit("Frequency 0");
    if (SpeedClass > 2) FatalExit("Speed class out of range");
    const int64_t length = AreaLength[0];
    if (length < 0 || length > regs::DATABUF_SIZE) FatalExit("Image exceeds buffer");
    if (length % 4) FatalExit("Image not whole longwords");
}

void Fail(int32_t a, int b, int c) {
    TargetPowerOff();
    BdmFail(a, b, c);
}

void WriteByte32(uint32_t address, int value) {
    BdmSendByte(0x10);
    Address(address);
    BdmSendByte(value & 0xFF);
}

void WriteLong(uint32_t address, const uint8_t (&bytes)[4]) {
    BdmSendByte(0x18);
    Address(address);
    for (uint8_t b : bytes) BdmSendByte(b);
}

uint8_t ReadByte32(uint32_t address) {
    BdmSendByte(0x30);
    Address(address);
    return BdmRecvByte();
}

uint8_t Status() {
    BdmSendByte(0x2D);
    return BdmRecvByte();
}

void Control(uint8_t command, int value) {
    BdmSendByte(command);
    BdmSendByte(value & 0xFF);
}

void BdmSync() {
    if (BdmFailed) return;
    SetFreq(160);
    DelayMs(10);
    BdmConnectPulse(10000);
    const int count = BdmMeasureSync(2000);
    LcdHex(100, static_cast<uint8_t>(count >> 8));
    LcdHex(102, static_cast<uint8_t>(count));
    if (count == 0) return Fail(0, 0, 0);
    const int f = 20480 / count;
    SetFreq(f);
    FlashDivider = f > 127 ? f / 16 - 1 + 0x40 : f / 2 - 1;
}

void TargetPowerOn() {
    if (Connected) return;
    BdmLinkStart();
    WantedCount = 8000000 / Frequency();
    SetFreq(160);
    SetTargetPinModes();
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    SetFreq(160);
    GBankAddr.Write8(eng::kSyncStart, 0);
    BdmPowerSequence({2, 1, 10, 1, 10});
    BdmSync();
    uint8_t status = Status();
    if (!BdmFailed && status != kStatusReady) {
        Control(0x0E, 0x03);
        Control(0x0D, 0x05);
        BdmSync();
        BdmSendByte(0x00);
        status = Status();
        // A secured chip is ready too: the handlers say so, and Erase opens it.
        if (!BdmFailed && status != kStatusReady && status != kStatusSecured) {
            LcdHex(82, status);
            return Fail(0, 0, 0);
        }
    }
    Connected = !BdmFailed;
}

void TargetPowerOff() {
    DelayMs(10);
    ClrPin(eng::kResetPin);
    GBankAddr.Write8(eng::kWireLevel, 0);
    PowerSwitch(1, 0);
    SetLevel(1, 0);
    DelayMs(4000);
    Connected = false;
}

void SpeedClassClock() {
    WriteByte32(Word(2), kBySpeed[SpeedClass].a);
    WriteByte32(Word(3), kBySpeed[SpeedClass].b);
}

void TrimSearch(bool fromChip, uint8_t chipFine, uint8_t chipTrim, uint8_t& fine, uint8_t& trim) {
    MaskTargetInterrupts();
    if (fromChip) {
        fine = chipFine;
        trim = chipTrim;
    } else {
        fine = static_cast<uint8_t>(ReadByte32(Word(1) + 1) | 0x01);
        WriteByte32(Word(1) + 1, fine);
        CountTrimSearch search(WantedCount, true);
        for (bool done = false; !done && !BdmFailed;) {
            WriteByte32(Word(1), search.Trim());
            WriteByte32(Word(2), 0x00);
            const int count = TrialCount();
            if (BdmFailed) return;
            SetFreq(20480 / count);
            done = search.Take(count);
        }
        if (search.Failed()) return Fail(0, 0, 0);
        trim = static_cast<uint8_t>(search.Trim());
        LcdHex(89, trim);
    }
    WriteByte32(Word(1), trim);
    WriteByte32(Word(2), 0x00);
    SetFreq(20480 / WantedCount);
    FlashDivider = 10240 / WantedCount - 1;
    UnmaskTargetInterrupts();
}
