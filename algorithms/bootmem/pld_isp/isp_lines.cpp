// The ISP port's line routines, power-up and the identification read.
#include "framework/framework.h"
#include "framework/regs.h"
#include "program.h"

IspDeviceId DeviceId{};

namespace {

constexpr unsigned kSdi = 4, kSclk = 5, kMode = 6, kSdo = 0;
constexpr int kMaxRows = 256;  // the row number is passed as one byte

enum Instruction : uint32_t { kRowShift = 1, kDataShift = 2, kBulkErase = 3, kLoadId = 17 };

// Erase times by index, program and security pulses by 7 + index, in milliseconds.
constexpr int IspTimeTable[25] = {10, 25, 50, 100, 200, 400, 800, 1,   1, 5,  10, 20, 30,
                                  40, 50, 60, 70,  80,  90,  100, 200, 5, 10, 50, 100};

// Field widths of the two layouts, and where supply class, device, maker, erase and program
// index sit (kNoField: not in the layout).
constexpr int kNoField = -1;
struct IdLayout {
    int widths[7];
    int supplyClass, device, maker, eraseIndex, programIndex;
};
constexpr IdLayout kStandard{{8, 8, 8, 8, 2, 3, 4}, 1, 2, 3, 5, 6};
constexpr IdLayout kCompact{{5, 8, 2, 3, 4, 5, 5}, 0, kNoField, kNoField, 3, 4};

void Sdi(int level) {
    level ? SetPin(kSdi) : ClrPin(kSdi);
}

uint32_t Field(int index) {
    return index == kNoField ? 0 : DeviceId.fields[index];
}

}  // namespace

IspGeometry ReadGeometry() {
    const int rows = ParamWords[0], halfRow = ParamWords[1];
    if (rows < 0 || halfRow < 0) FatalExit("Rows or columns negative");
    if (rows > kMaxRows) FatalExit("Rows above 256");
    const int64_t bytes = int64_t{rows} * 2 * halfRow;
    if (bytes > regs::DATABUF_SIZE) FatalExit("Fuses exceed buffer");
    return {rows, halfRow, static_cast<int>(bytes)};
}

void IspClock() {
    SetPin(kSclk);
    ClrPin(kSclk);
}

void IspStateChange() {
    SetPin(kMode);
    SetPin(kSdi);
    IspClock();
    ClrPin(kSdi);
    ClrPin(kMode);
}

void IspShiftInstruction(uint32_t code) {
    for (int i = 0; i < 5; ++i) {
        Sdi(code >> i & 1);
        IspClock();
    }
}

void IspSelectRow(int row) {
    const IspGeometry g = ReadGeometry();
    IspShiftInstruction(kRowShift);
    IspStateChange();
    for (int i = 0; i < g.rows; ++i) {
        Sdi(i == row);
        IspClock();
    }
    IspStateChange();
}

void IspProgramRow(uint32_t code) {
    const IspGeometry g = ReadGeometry();
    IspShiftInstruction(kDataShift);
    IspStateChange();
    for (int i = 0; i < g.halfRow; ++i) {
        Sdi(GetByte() & 1);
        IspClock();
    }
    IspStateChange();
    IspShiftInstruction(code);
    IspStateChange();
    IspClock();
    DelayMs(DeviceId.programMs);
    SetPin(kMode);
    SetPin(kSdi);
    DelayUs(200);
    IspClock();
    ClrPin(kSdi);
    ClrPin(kMode);
}

bool IspReadRow(uint32_t code, char check) {
    const IspGeometry g = ReadGeometry();
    IspShiftInstruction(code);
    IspStateChange();
    IspClock();
    IspStateChange();
    IspShiftInstruction(kDataShift);
    IspStateChange();
    for (int i = 0; i < g.halfRow; ++i) {
        const int bit = INPIN(kSdo);
        if (i != g.halfRow - 1) IspClock();
        int expected = 1;
        if (check == 'r') {
            PutByte(static_cast<uint32_t>(bit));
            continue;
        }
        if (check == 'v') expected = GetByte() & 1;
        if (bit != expected) {
            FailExit(0, static_cast<int16_t>(expected), static_cast<int16_t>(bit));
            return false;
        }
    }
    IspStateChange();
    return true;
}

void TargetPowerOn() {
    ReadGeometry();
    SetLevel(0, VppLevel);
    SetLevel(2, Vcc2Level);
    SetLevel(1, VccLevel);
    SetPinMode(kSdi, 1);
    SetPinMode(kSdo, 0);
    SetPinMode(kSclk, 1);
    SetPinMode(kMode, 1);
    for (unsigned pin = 0; pin < 8; ++pin) ClrPin(pin);
    DelayMs(1);
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 1);
    DelayMs(10);
    ClrPin(kSdi);
    ClrPin(kSclk);
    ClrPin(kMode);
    DelayMs(20);
}

void IspReadDeviceId() {
    const IspGeometry g = ReadGeometry();
    const IdLayout& layout =
        IspVariant.compactIdAt142 && g.rows + g.halfRow == 142 ? kCompact : kStandard;
    TargetPowerOn();
    SetPin(kMode);
    ClrPin(kSdi);
    IspClock();
    ClrPin(kMode);
    for (int i = 0; i < 8; ++i) {
        INPIN(kSdo);  // the idle ID, not used
        IspClock();
    }
    IspStateChange();
    IspSelectRow(0);
    IspShiftInstruction(kLoadId);
    IspStateChange();
    IspClock();
    IspStateChange();
    IspShiftInstruction(kDataShift);
    IspStateChange();
    for (int f = 0; f < 7; ++f) {
        uint32_t value = 0;
        for (int b = 0; b < layout.widths[f]; ++b) {
            value |= static_cast<uint32_t>(INPIN(kSdo)) << b;
            IspClock();
        }
        DeviceId.fields[f] = value;
    }
    IspStateChange();
    DeviceId.maker = Field(layout.maker);
    DeviceId.device = Field(layout.device);
    DeviceId.eraseMs = IspTimeTable[Field(layout.eraseIndex)];
    DeviceId.programMs = IspTimeTable[7 + Field(layout.programIndex)];
    const uint32_t supplyClass = Field(layout.supplyClass);
    if (supplyClass == 5) SetLevel(1, 50);
    if (supplyClass == 37) SetLevel(1, 33);
}

void IspBulkErase() {
    IspShiftInstruction(kBulkErase);
    IspStateChange();
    IspClock();
    DelayMs(DeviceId.eraseMs);
    IspStateChange();
}
