// Power-up into the serial boot mode, the power-off, and the ID check that opens every
// operation.
#include <algorithm>
#include <array>

#include "framework/framework.h"
#include "program.h"

uint32_t Range2Start = 0;
int BlockCount = 0;

namespace {

constexpr unsigned kDataIn = 0, kDataOut = 1, kBusy = 2, kReset = 4, kClock = 5, kMode = 7;
constexpr uint32_t kIdBlock = 0xFFE00, kIdBlockSize = 512;
constexpr std::array<uint32_t, 7> kIdAddresses{0xFFFDF, 0xFFFE3, 0xFFFEB, 0xFFFEF,
                                               0xFFFF3, 0xFFFF7, 0xFFFFB};
constexpr uint8_t kIdVerified = 0x0C;

// The block table has eight rows, and the range-2 walk must end on a whole pair of pages
// inside the buffer: anything else is refused before the chip is touched.
bool ParamsFit() {
    const int count = ParamWords[0] & 0xFF;
    if (count > static_cast<int>(kBlockTable.size())) {
        SendText("Block count error!");
        FailExit(count, static_cast<int16_t>(kBlockTable.size()), 0);
        return false;
    }
    const int64_t start = int64_t{ParamWords[2]} * 4096, length = AreaLength[0];
    if (start < 0 || length < start || (length - start) % (2 * kPage) != 0 ||
        length - start > regs::DATABUF_SIZE) {
        SendText("Range 2 error!");
        FailExit(static_cast<int32_t>(length), static_cast<int16_t>(ParamWords[2]), 2 * kPage);
        return false;
    }
    return true;
}

}  // namespace

void TargetPowerOn() {
    WireFailed = 0;
    Range2Start = static_cast<uint32_t>(ParamWords[2]) * 4096;
    BlockCount = ParamWords[0] & 0xFF;
    SetPinMode(kDataIn, 0);
    SetPinMode(kBusy, 0);
    for (unsigned pin : {kDataOut, kReset, kClock, kMode}) SetPinMode(pin, 1);
    SetLevel(2, Vcc2Level);
    SetLevel(1, VccLevel);
    DelayMs(10);
    SetFpgaByte4(0);
    ClrPin(kReset);
    ClrPin(kMode);
    ClrPin(kClock);
    SetPin(kDataOut);
    PowerSwitch(1, 1);
    DelayMs(10);
    PowerSwitch(2, 1);
    DelayMs(50);
    // The reset is released with the mode line high: the chip starts its serial boot mode.
    SetPin(kMode);
    DelayMs(2);
    SetPin(kReset);
    DelayUs(100);
    SetPin(kClock);
    DelayMs(2);
}

void TargetPowerOff() {
    ClrPin(kReset);
    PowerSwitch(1, 0);
    SetLevel(1, 0);
    DelayMs(100);
}

bool IdCodeCheck() {
    if (!ParamsFit()) return false;
    Fetch(kIdBlock, kIdBlockSize);  // before the power-up: a short buffer touches no chip
    TargetPowerOn();
    std::array<uint8_t, kIdAddresses.size()> id{};
    for (uint32_t address = kIdBlock; address < kIdBlock + kIdBlockSize; address += 2) {
        const uint16_t half = GetHalf();  // the even address's byte low
        for (size_t i = 0; i < kIdAddresses.size(); ++i) {
            if (kIdAddresses[i] == address) id[i] = static_cast<uint8_t>(half);
            if (kIdAddresses[i] == address + 1) id[i] = static_cast<uint8_t>(half >> 8);
        }
    }
    for (uint8_t b : {0xF5, 0xDF, 0xFF, 0x0F, 0x07}) WriteByte(b);
    for (uint8_t b : id) WriteByte(b);
    uint8_t srd1 = 0;
    ReadStatus(&srd1);
    if (WireFailed) return false;
    const uint8_t result = srd1 & 0x0C;
    LcdHex(78, result);
    if (result == kIdVerified) return true;
    SendText("ID Code Error!");
    SendText("              ");
    FailExit(0, 0, 0);
    return false;
}
