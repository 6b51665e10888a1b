// The target clock synthesizer on the bit-banged two-wire bus: the frequency choice from the
// table, the register layout of the divider and the PLL, and the bus primitives. While the SoC
// reads SDA (acknowledge and data bits) FPGA control byte 6 is 1, which turns the line towards
// the SoC.
#include <cstdio>

#include "framework/clock.h"
#include "framework/pins.h"
#include "framework/regs.h"
#include "framework/windows.h"
#include "port_bits.h"

namespace {

constexpr int kSda = 3, kScl = 4;
constexpr int kWriteAddress = 0xCA, kReadAddress = 0xCB;
constexpr int kByteAccess = 0x80;
constexpr int kRegDividerHigh = 2, kRegDividerLow = 3;
constexpr int kRegPll0 = 0x18, kRegPll1 = 0x19, kRegPll2 = 0x1A, kRegPll3 = 0x1B;
constexpr int kRegPllControl = 0x14, kPllControl = 0x6A;
constexpr int kWait = 6, kBitSetup = 20;
// Reads of SDA an acknowledge may take; a synthesizer answers at once.
constexpr int kAckPolls = 1000;

void Sda(int level) {
    portbits::Level(regs::GPBCON, kSda, level);
}
void Scl(int level) {
    portbits::Level(regs::GPBCON, kScl, level);
}
bool SdaHigh() {
    return portbits::High(regs::GPBCON, kSda);
}
void SdaToSoc(bool towardsSoc) {
    GFpgaCtlAddr.Write8(regs::FPGA_CTL_CLKDIR, towardsSoc ? 1 : 0);
    if (towardsSoc)
        portbits::Input(regs::GPBCON, kSda);
    else
        portbits::Output(regs::GPBCON, kSda);
}

}  // namespace

int ClkVcoRange(int vcoMhz) {
    if (vcoMhz <= 124) return 0;
    if (vcoMhz < 150) return 1;
    if (vcoMhz <= 174) return 2;
    return 3;
}

void ClkI2cStart() {
    Sda(1);
    DelayUs(kWait);
    Scl(1);
    DelayUs(kWait);
    Sda(0);
    DelayUs(kWait);
    Scl(0);
    DelayUs(kWait);
}

void ClkI2cStop() {
    Scl(0);
    DelayUs(kWait);
    Sda(0);
    DelayUs(kWait);
    Scl(1);
    DelayUs(kWait);
    Sda(1);
    DelayUs(kWait);
}

void ClkI2cWriteByte(int byte) {
    for (int bit = 7; bit >= 0; --bit) {
        Sda(byte >> bit & 1);
        DelayUs(kBitSetup);
        Scl(1);
        DelayUs(kWait);
        Scl(0);
        DelayUs(kWait);
    }
}

int ClkI2cReadByte() {
    SdaToSoc(true);
    DelayUs(kBitSetup);
    int byte = 0;
    for (int i = 0; i < 8; ++i) {
        byte = byte << 1 | (SdaHigh() ? 1 : 0);
        Scl(1);
        DelayUs(kWait);
        Scl(0);
        DelayUs(kWait);
    }
    SdaToSoc(false);
    return byte;
}

int ClkI2cWaitAck() {
    SdaToSoc(true);
    Scl(0);
    DelayUs(kWait);
    int polls = 0;
    while (SdaHigh() && polls < kAckPolls) ++polls;
    const int result = polls < kAckPolls ? 0 : -1;
    Scl(1);
    DelayUs(kWait);
    SdaToSoc(false);
    Scl(0);
    DelayUs(kWait);
    return result;
}

void ClkI2cEnd() {
    Scl(0);
    DelayUs(kWait);
    Sda(0);
    DelayUs(kWait);
    Scl(1);
    DelayUs(kWait);
    Scl(0);
    DelayUs(kWait);
}

void ClkRegCmd(int reg) {
    ClkI2cWriteByte(kByteAccess | (reg & 0x7F));
}

namespace {

// Ends a transfer the synthesizer did not acknowledge.
int NoAck() {
    ClkI2cStop();
    std::printf("#E:clock synthesizer does not answer\n");
    return -1;
}

}  // namespace

int ClkRegWrite(int reg, int value) {
    ClkI2cStart();
    ClkI2cWriteByte(kWriteAddress);
    if (ClkI2cWaitAck() != 0) return NoAck();
    ClkRegCmd(reg);
    if (ClkI2cWaitAck() != 0) return NoAck();
    ClkI2cWriteByte(value & 0xFF);
    if (ClkI2cWaitAck() != 0) return NoAck();
    ClkI2cStop();
    return 0;
}

int ClkRegRead(int reg) {
    ClkI2cStart();
    ClkI2cWriteByte(kWriteAddress);
    if (ClkI2cWaitAck() != 0) return NoAck();
    ClkRegCmd(reg);
    if (ClkI2cWaitAck() != 0) return NoAck();
    ClkI2cStart();
    ClkI2cWriteByte(kReadAddress);
    if (ClkI2cWaitAck() != 0) return NoAck();
    const int byte = ClkI2cReadByte();
    ClkI2cEnd();
    ClkI2cStop();
    return byte;
}

int ClkSetDivider(int divider) {
    const int high = ClkRegRead(kRegDividerHigh);
    if (high < 0) return -1;
    if (ClkRegWrite(kRegDividerHigh, (high & 0xFC) | (divider >> 8 & 3)) != 0) return -1;
    return ClkRegWrite(kRegDividerLow, divider & 0xFF);
}

int ClkSetPll(int n, int r, int q, int p, int vcoMhz) {
    const int values[][2] = {
        {kRegPll0, n >> 4 & 0xFF},
        {kRegPll1, (n & 0xF) << 4 | (r >> 5 & 0xF)},
        {kRegPll2, (r & 0x1F) << 3 | (q >> 3 & 7)},
        {kRegPll3, (q & 7) << 5 | (p & 7) << 2 | ClkVcoRange(vcoMhz)},
        {kRegPllControl, kPllControl},
    };
    for (const auto& v : values)
        if (ClkRegWrite(v[0], v[1]) != 0) return -1;
    return 0;
}

int ClkFindEntry(int frequency, int low, int high) {
    if (frequency < FreqTable[low].Freq) return 0;
    if (low == high || high == low + 1) return low;
    const int mid = low + (high - low) / 2;
    if (frequency >= FreqTable[mid].Freq) {
        if (frequency == FreqTable[mid].Freq) return mid;
        return ClkFindEntry(frequency, mid, high);
    }
    return ClkFindEntry(frequency, low, mid);
}

int ClkSetFreq(int16_t frequency) {
    int f = frequency;
    // The factor is 8 bits wide: requests below 4 would need 256 and wrap to a divider of 0.
    uint8_t factor = 1;
    if (f > 0 && f <= FreqTable[kFreqEntries - 1].Freq) {
        while (f < FreqTable[0].Freq) {
            f *= 2;
            factor = static_cast<uint8_t>(factor * 2);
        }
    }
    if (frequency > FreqTable[kFreqEntries - 1].Freq || frequency <= 0 || factor == 0) {
        std::printf("Selected frequency out of range\n");
        return -1;
    }
    int index = ClkFindEntry(f, 0, kFreqEntries - 1);
    if (FreqTable[index].Freq != f && index + 1 < kFreqEntries &&
        FreqTable[index + 1].Freq - f < f - FreqTable[index].Freq)
        ++index;
    const FreqEntry& e = FreqTable[index];
    if (ClkSetDivider(e.Div * factor) != 0) return -1;
    if (ClkSetPll(e.PllN, e.PllR, e.PllQ, e.PllP, e.VcoMhz) != 0) return -1;
    return 1;
}

void ClkBusInit() {
    portbits::Output(regs::GPBCON, kSda);
    portbits::Output(regs::GPBCON, kScl);
    GFpgaCtlAddr.Write8(regs::FPGA_CTL_CLKDIR, 0);
    DelayUs(kBitSetup);
    Sda(0);
    Scl(0);
}

int SetFreq(int frequency) {
    ClkBusInit();
    // Beyond int16 every request is out of range; keep it so instead of letting it wrap.
    const int16_t f = frequency > 32767 ? 32767 : frequency < -32768 ? -32768 : frequency;
    return ClkSetFreq(f);
}
