// ReadId: the JTAG identification code, then the two identification words at 0xF07C.
#include "framework/framework.h"
#include "program.h"

namespace {
constexpr uint32_t kIrIdcode = 4;
constexpr uint32_t kIdcodePart = 0x083, kIdcodePartMask = 0xFFF;
constexpr uint32_t kIdWords = 0xF07C;
}  // namespace

void ReadId() {
    MaskTargetInterrupts();
    TargetPowerOn();
    JtagShiftIr(kIrIdcode, 8);
    const uint32_t idcode = JtagShiftDr(0, 32);
    if ((idcode & kIdcodePartMask) == kIdcodePart) {
        SendText("JTAG ID is OK");
    } else {
        FailExit(3, 4, static_cast<int16_t>(idcode));
    }
    OpenDebugPort();
    ReportProtection();
    JtagCmdWrite(kCmdConnect, 1, 8);
    JtagCmdWrite(kCmdAddress, kIdWords, 24);
    const uint16_t device = JtagCmdRead(kCmdReadStep, 16);
    const uint16_t maker = JtagCmdRead(kCmdReadStep, 16);
    TargetPowerOff();
    UnmaskTargetInterrupts();
    if (maker != static_cast<uint16_t>(IdMaker) || device != static_cast<uint16_t>(IdDevice)) {
        LcdHex(64, static_cast<uint8_t>(maker));
        LcdHex(68, static_cast<uint8_t>(device));
        FailExit(0, static_cast<int16_t>(maker), static_cast<int16_t>(device));
    }
}
