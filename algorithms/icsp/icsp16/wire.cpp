// The wire layer's frames, built twice: ICSP16_TIMED 0 is the untimed form, 1 the timed one.
#include <initializer_list>

#include "framework/framework.h"
#include "icsp16_wire.h"

#ifndef ICSP16_TIMED
#error "ICSP16_TIMED must be 0 (untimed form) or 1 (timed form)"
#endif

int SuppliesSet = 0;
uint8_t HalfBitUs = 0;
int CodeEnd = 0;

namespace {

constexpr unsigned kPinMclr = 3, kPinPgc = 4, kPinPgd = 5, kPinDirection = 7;
constexpr uint32_t kMclrBit = 1u << 7;                    // GPHDAT
constexpr uint32_t kPgcBit = 1u << 6, kPgdBit = 1u << 5;  // GPGDAT
constexpr int kExtraClocks = 5;                           // before the first SIX after entry
// The chips' published hold from MCLR rising to the first clock (P7) is 25 ms; the calibrated
// delay runs a little short of its nominal time.
constexpr int kEntryHoldMs = 26;

// The level last written into PGD's latch; -1 when unknown: a read-modify-write while PGD is an
// input latches the level read.
int pgdLatch = -1;

void Level(uint32_t reg, uint32_t bit, bool high) {
    const uint32_t v = GIObaseAddr.Read32(reg);
    GIObaseAddr.Write32(reg, high ? v | bit : v & ~bit);
}
void Mclr(bool high) {
    Level(regs::GPHDAT, kMclrBit, high);
}
void Pgc(bool high) {
    Level(regs::GPGDAT, kPgcBit, high);
}
// A level PGD already has is no edge, so it costs no register access.
void Pgd(int level) {
    if (level == pgdLatch) return;
    Level(regs::GPGDAT, kPgdBit, level != 0);
    pgdLatch = level;
}

void Clocks(int n) {
#if ICSP16_TIMED
    IcspTimedClock(n);
#else
    for (int i = 0; i < n; ++i) {
        Pgc(true);
        Pgc(false);
    }
#endif
}

void SendBit(int bit) {
    Pgd(bit);
    Clocks(1);
}

}  // namespace

#if ICSP16_TIMED
void IcspTimedClock(int n) {
    SetPinMode(kPinPgc, 1);
    SetPin(kPinDirection);
    for (int i = 0; i < n; ++i) {
        Pgc(true);
        DelayUs(HalfBitUs);
        Pgc(false);
        DelayUs(HalfBitUs);
    }
}
#endif

void IcspOpen() {
    const IcspOpenTable& t = IcspTables;
    if (SuppliesSet == 0) {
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
    const int32_t index = ParamWords[t.sizeWord];
    if (index >= 0 && static_cast<size_t>(index) < t.sizes.size()) {
        CodeEnd = t.sizes[static_cast<size_t>(index)];
    }
    IcspEnterKey(0x4D, 0x43, 0x48, 0x51);
    Pgd(0);
    Clocks(kExtraClocks);
    SuppliesSet = 1;
}

void IcspEnterKey(uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3) {
    for (unsigned pin : {kPinMclr, kPinPgc, kPinPgd}) SetPinMode(pin, 1);
    SetPin(kPinDirection);
    Mclr(true);
    DelayMs(20);
    Mclr(false);
    DelayMs(2);
    Pgd(0);
    for (uint8_t byte : {k0, k1, k2, k3}) {
        for (int bit = 7; bit >= 0; --bit) SendBit(byte >> bit & 1);
    }
    Pgd(0);
    Pgc(false);
    DelayMs(5);
    Mclr(true);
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
    Pgd(0);
    Clocks(3);
    Clocks(8);  // idle while the chip turns PGD round
    SetPinMode(kPinPgd, 0);
    ClrPin(kPinDirection);
    uint16_t value = 0;
    for (int i = 0; i < 16; ++i) {
        Pgc(true);
        if (GIObaseAddr.Read32(regs::GPGDAT) & kPgdBit) value |= static_cast<uint16_t>(1u << i);
        Pgc(false);
    }
    pgdLatch = -1;
    return value;
}
