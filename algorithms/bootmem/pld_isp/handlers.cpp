// The handlers; each begins with the identification read, which powers the device up. The
// supplies stay on: the control program switches them off after the job.
#include "framework/framework.h"
#include "program.h"

namespace {

enum Instruction : uint32_t {
    kProgramFirst = 7,
    kProgramSecond = 8,
    kSecurity = 9,
    kReadFirst = 10,
    kReadSecond = 11
};

void Fetch(int bytes) {
    GetBufWhole(bytes);
}

// Both halves of every row through IspReadRow.
void ReadRows(char check) {
    const IspGeometry g = ReadGeometry();
    for (int row = 0; row < g.rows; ++row) {
        IspSelectRow(row);
        if (!IspReadRow(kReadFirst, check) || !IspReadRow(kReadSecond, check)) return;
        Progress(row, g.rows);
    }
}

}  // namespace

void Program() {
    const IspGeometry g = ReadGeometry();
    SetBufAddr(0, 0);
    Fetch(g.areaBytes);
    IspReadDeviceId();
    IspBulkErase();
    for (int row = 0; row < g.rows; ++row) {
        IspSelectRow(row);
        IspProgramRow(kProgramFirst);
        IspProgramRow(kProgramSecond);
        Progress(row, g.rows);
    }
}

void Read() {
    const IspGeometry g = ReadGeometry();
    SetBufAddr(0, 0);
    IspReadDeviceId();
    ReadRows('r');
    PutBuf(g.areaBytes);
}

void Verify() {
    const IspGeometry g = ReadGeometry();
    SetBufAddr(0, 0);
    Fetch(g.areaBytes);
    IspReadDeviceId();
    ReadRows('v');
}

void BlankCheck() {
    const IspGeometry g = ReadGeometry();
    SetBufAddr(0, 0);
    Fetch(g.areaBytes);
    IspReadDeviceId();
    ReadRows('b');
}

void Erase() {
    IspReadDeviceId();
    IspBulkErase();
}

void Security() {
    IspReadDeviceId();
    IspShiftInstruction(kSecurity);
    IspStateChange();
    IspClock();
    DelayMs(DeviceId.programMs);
    IspStateChange();
}

void ReadId() {
    IspReadDeviceId();
    if (DeviceId.maker == static_cast<uint32_t>(IdMaker) &&
        DeviceId.device == static_cast<uint32_t>(IdDevice))
        return;
    for (int k = 0; k < 4; ++k) LcdHex(64 + 2 * k, static_cast<uint8_t>(DeviceId.fields[3 - k]));
    FailExit(static_cast<int32_t>(DeviceId.fields[2]), static_cast<int16_t>(DeviceId.fields[1]),
             static_cast<int16_t>(DeviceId.fields[0]));
}
