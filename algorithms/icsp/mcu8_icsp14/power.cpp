// The power-on into program mode and the size check.
#include <cstdio>

#include "framework/framework.h"
#include "icsp14.h"
#include "icsp8_wire.h"
#include "icsp_port.h"
#include "target_power_off.h"

namespace {
bool suppliesOn = false;
}  // namespace

void RequireSize() {
    char text[48];
    const int32_t size = ParamWords[0];
    if (size < 0) {
        std::snprintf(text, sizeof text, "Size %d not supported", size);
        FatalExit(text);
    }
    // Compared before LastWord is formed, so a huge size cannot overflow it.
    if (size > kEepromAt / 2 / 256 - 1) {
        std::snprintf(text, sizeof text, "Size %d reaches the EEPROM image", size);
        FatalExit(text);
    }
}

void TargetPowerOn() {
    if (suppliesOn) PowerOff();
    if (SuppliesSet == 0) {
        SetLevel(0, VppLevel);
        SetLevel(1, VccLevel);
        SetLevel(2, Vcc2Level);
        SuppliesSet = 1;
    }
    IcspLinesLow();
    SetPin(kPinDirection);
    PowerSwitch(1, 1);
    DelayMs(5);
    PowerSwitch(0, 1);
    PowerSwitch(2, 1);
    DelayMs(20);
    SetFpgaByte4(Fpga4Flag == 1 ? 1 : 0);
    TakeHalfBit();
    LastWord = ParamWords[0] * 256 + 255;
    suppliesOn = true;
}

void PowerOff() {
    TargetPowerOff();
    suppliesOn = false;
}

void LoadConfiguration() {
    IcspCommand(kLoadConfiguration);
    IcspPgd(0);
    for (int i = 0; i < 16; ++i) IcspClock();
}
