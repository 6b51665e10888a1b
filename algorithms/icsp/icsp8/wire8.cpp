#include <array>
#include <initializer_list>

#include "framework/framework.h"
#include "icsp8_wire.h"
#include "icsp_port.h"

uint8_t HalfBitUs = 0;
int SuppliesSet = 0;
int LastWord = 0;

namespace {

constexpr std::array<uint8_t, 3> kHalfBitUs{1, 5, 10};
constexpr int kCommandBits = 6, kDataBits = 14;

void Output() {
    SetPinMode(kPinPgd, 1);
    SetPin(kPinDirection);
}

void SendBit(int bit) {
    IcspPgd(bit);
    IcspClock();
}

void DataBits(uint16_t value) {
    for (int i = 0; i < kDataBits; ++i) SendBit(value >> i & 1);
    SendBit(0);  // stop bit
}

}  // namespace

void IcspLinesLow() {
    for (unsigned pin : {kPinDirection, kPinPgc, kPinPgd}) SetPinMode(pin, 1);
    IcspPgc(false);
    IcspPgd(0);
}

void TakeHalfBit() {
    if (SpeedClass >= 0 && static_cast<size_t>(SpeedClass) < kHalfBitUs.size()) {
        HalfBitUs = kHalfBitUs[static_cast<size_t>(SpeedClass)];
    }
}

void IcspClock() {
    IcspPgc(true);
    DelayUs(HalfBitUs);
    IcspPgc(false);
    DelayUs(HalfBitUs);
}

void IcspCommand(int command) {
    Output();
    for (int i = 0; i < kCommandBits; ++i) SendBit(command >> i & 1);
    DelayUs(1);
}

uint16_t IcspReadWord(int command) {
    IcspCommand(command);
    SetPinMode(kPinPgd, 0);
    ClrPin(kPinDirection);
    IcspClock();  // start bit
    uint16_t value = 0;
    for (int i = 0; i < kDataBits; ++i) {
        IcspClock();
        if (IcspPgdHigh()) value |= static_cast<uint16_t>(1u << i);
    }
    IcspClock();  // stop bit
    IcspPgdForget();
    return value;
}

void IcspWriteWord(uint16_t value) {
    Output();
    SendBit(0);  // start bit
    DataBits(value);
}

void IcspWriteWordLate(uint16_t value) {
    IcspClock();  // start bit
    Output();
    DataBits(value);
}

void IcspLoadBegin(int command, uint16_t value, int ms) {
    IcspCommand(command);
    IcspWriteWord(value);
    IcspCommand(kBeginProgramming);
    DelayMs(ms);
}

void IcspProgramWord(int command, uint16_t value, int ms) {
    IcspCommand(command);
    IcspWriteWordLate(value);
    IcspCommand(kBeginProgramming);
    DelayMs(ms);
    IcspCommand(kEndProgramming);
}
