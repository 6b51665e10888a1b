// The wire layer's frames, built twice: ICSP16_TIMED 0 is the untimed form, 1 the timed one.
#include <initializer_list>

#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp_port.h"

#ifndef ICSP16_TIMED
#error "ICSP16_TIMED must be 0 (untimed form) or 1 (timed form)"
#endif

int SuppliesSet = 0;
uint8_t HalfBitUs = 0;
int CodeEnd = 0;

namespace {

constexpr int kExtraClocks = 5;  // before the first SIX after entry
// The chips' published hold from MCLR rising to the first clock (P7) is 25 ms; the calibrated
// delay runs a little short of its nominal time.
constexpr int kEntryHoldMs = 26;

void Clocks(int n) {
#if ICSP16_TIMED
    IcspTimedClock(n);
#else
    for (int i = 0; i < n; ++i) {
        IcspPgc(true);
        IcspPgc(false);
    }
#endif
}

void SendBit(int bit) {
    IcspPgd(bit);
    Clocks(1);
}

// The entry of the programs with their own MCLR pulse: MCLR low 10 ms, a 200 us pulse, 10 ms low
// again, the key with each edge held for HalfBitUs, then 60 ms with MCLR high.
void PulsedEntry(std::initializer_list<uint8_t> key) {
    IcspPgd(0);
    IcspPgc(false);
    IcspMclr(false);
    DelayMs(10);
    IcspMclr(true);
    DelayUs(200);
    IcspMclr(false);
    DelayMs(10);
    IcspPgd(0);
    for (uint8_t byte : key) {
        for (int bit = 7; bit >= 0; --bit) {
            IcspPgd(byte >> bit & 1);
            DelayUs(HalfBitUs);
            IcspPgc(true);
            DelayUs(HalfBitUs);
            IcspPgc(false);
            DelayUs(HalfBitUs);
        }
    }
    IcspPgd(0);
    IcspPgc(false);
    DelayMs(5);
    IcspMclr(true);
    DelayMs(60);
}

}  // namespace

#if ICSP16_TIMED
void IcspTimedClock(int n) {
    SetPinMode(kPinPgc, 1);
    SetPin(kPinDirection);
    for (int i = 0; i < n; ++i) {
        IcspPgc(true);
        DelayUs(HalfBitUs);
        IcspPgc(false);
        DelayUs(HalfBitUs);
    }
}
#endif

bool IcspSizeListed() {
    const int32_t index = ParamWords[IcspTables.sizeWord];
    return index >= 0 && static_cast<size_t>(index) < IcspTables.sizes.size() &&
           IcspTables.sizes[static_cast<size_t>(index)] >= 0;
}

void IcspConnect() {
    const IcspOpenTable& t = IcspTables;
    if (SuppliesSet == 0 || t.levelsEveryOpen) {
        SetLevel(1, VccLevel);
        SetLevel(2, Vcc2Level);
        if (t.vpp) SetLevel(0, VppLevel);
    }
    for (unsigned pin : {kPinDirection, kPinMclr, kPinPgc, kPinPgd}) SetPinMode(pin, 1);
    SetPin(kPinDirection);
    PowerSwitch(1, 1);
    if (t.vpp) {
        DelayMs(10);
        PowerSwitch(0, 1);
    }
    PowerSwitch(2, 1);
    DelayMs(20);
    SetFpgaByte4(Fpga4Flag == 1 ? 1 : 0);
#if ICSP16_TIMED
    if (SpeedClass >= 0 && static_cast<size_t>(SpeedClass) < t.halfBitUs.size()) {
        HalfBitUs = t.halfBitUs[static_cast<size_t>(SpeedClass)];
    }
#endif
    if (IcspSizeListed()) CodeEnd = t.sizes[static_cast<size_t>(ParamWords[t.sizeWord])];
}

void IcspOpen() {
    IcspConnect();
    IcspEnterKey(0x4D, 0x43, 0x48, 0x51);
    IcspPgd(0);
    Clocks(kExtraClocks);
    SuppliesSet = 1;
}

void IcspEnterKey(uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3) {
    if (ICSP16_TIMED && IcspTables.pulsedEntry) {
        PulsedEntry({k0, k1, k2, k3});
        return;
    }
    for (unsigned pin : {kPinMclr, kPinPgc, kPinPgd}) SetPinMode(pin, 1);
    SetPin(kPinDirection);
    IcspMclr(true);
    DelayMs(20);
    IcspMclr(false);
    DelayMs(2);
    IcspPgd(0);
    for (uint8_t byte : {k0, k1, k2, k3}) {
        for (int bit = 7; bit >= 0; --bit) SendBit(byte >> bit & 1);
    }
    IcspPgd(0);
    IcspPgc(false);
    DelayMs(5);
    IcspMclr(true);
    DelayMs(kEntryHoldMs);
}

void IcspSixHeader() {
    SetPinMode(kPinPgd, 1);
    SetPin(kPinDirection);
    for (int i = 0; i < 4; ++i) SendBit(0);
}

void IcspSend24(uint32_t word) {
    for (int i = 0; i < 24; ++i) SendBit(word >> i & 1);
}

void IcspSix(uint32_t word) {
    IcspSixHeader();
    IcspSend24(word);
}

uint16_t IcspRegout() {
    SendBit(1);  // command 0001, least significant bit first
    IcspPgd(0);
    Clocks(3);
    Clocks(8);  // idle while the chip turns PGD round
    SetPinMode(kPinPgd, 0);
    ClrPin(kPinDirection);
    uint16_t value = 0;
    for (int i = 0; i < 16; ++i) {
        IcspPgc(true);
        if (IcspPgdHigh()) value |= static_cast<uint16_t>(1u << i);
        IcspPgc(false);
    }
    IcspPgdForget();
    return value;
}
