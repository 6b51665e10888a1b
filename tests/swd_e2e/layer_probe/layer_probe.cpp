// An algorithm program on the Cortex-M flash layer as the programs of the other flash
// controllers use it: its own power-on, connect and power-off named in its SwdConfig with a
// retry budget of 100000, a blank check in 1 KiB blocks whose blank value is 0, a register
// poll whose failure carries the value read, and a word cut by switching the supply off.
#include "cortexm_flash.h"
#include "framework/driver.h"
#include "framework/framework.h"

namespace {
void OwnPowerOn() {
    SendText("own power-on");
    SwdEnginePowerOn();
}
void OwnConnect() {
    SendText("own connect");
    SwdEngineConnectHalt();
}
void OwnPowerOff() {
    SwdEnginePowerOff();
    SendText("own power-off");
}
}  // namespace

const SwdEngineConfig SwdConfig{.retryBudget = 100000,
                                .powerOn = OwnPowerOn,
                                .powerOff = OwnPowerOff,
                                .connectHalt = OwnConnect};

namespace {

void BlankCheck() {
    BlankArea(CheckedArea({.base = 0x08000000,
                           .start = 0,
                           .end = AreaLength[0],
                           .blockBytes = 1024,
                           .bufArea = 0,
                           .blank = 0}));
}

// C_STEP of DHCSR never reads set here: the poll runs out with DHCSR in the second argument.
void Poll() {
    PowerOnConnect();
    PollRegister({.reg = kDhcsr, .mask = 1u << 2, .done = 1u << 2, .reads = 100},
                 {.first = 7, .third = 9, .valueAt = 2});
    TargetPowerOff();
}

// A flash word written through the sector-flash controller, then VCC switched off at once, as
// no program may: the chip loses its supply while the word is still being programmed.
void CutWord() {
    PowerOnConnect();
    SwdMemWrite32(0x40023C04, 0x45670123);
    SwdMemWrite32(0x40023C04, 0xCDEF89AB);
    SwdMemWrite32(0x40023C10, 0x00000201);
    SwdMemWrite(0x08000000, 0);
    PowerSwitch(1, 0);
    TargetPowerOff();
}

}  // namespace

OpEntry OpTable[] = {
    {"AUTO", nullptr}, {"BlankCheck", BlankCheck}, {"Poll", Poll}, {"CutWord", CutWord},
    {"$", nullptr},
};
