// The set-up of the SPI NOR programs and their power-off.
#include <cstdio>

#include "framework/framework.h"
#include "spinor.h"

void NorPowerOn(const NorPowerRow& row) {
    using Supply0 = NorPowerRow::Supply0;
    NorPinsSetup();
    if (row.supply0 != Supply0::kOff || row.supply0Level) SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, row.vcc2 ? Vcc2Level : VccLevel);
    if (row.supply0 == Supply0::kFirst) PowerSwitch(0, 1);
    PowerSwitch(1, 1);
    if (row.supply0 == Supply0::kAfter1) PowerSwitch(0, 1);
    PowerSwitch(2, 1);
    SetFpgaByte4(0);
    if (row.afterFpgaMs > 0) DelayMs(row.afterFpgaMs);
    NorSpiOpen();
    if (row.allPinsHigh) {
        for (unsigned pin = 0; pin < 8; ++pin) SetPin(pin);
    } else {
        Cs2High();
        Cs1High();
    }
    if (row.closingUs >= 1000) {
        DelayMs(row.closingUs / 1000);
    } else if (row.closingUs > 0) {
        DelayUs(row.closingUs);
    }
    if (row.initDone) {
        InitDone = 1;
        printf("\t----  End init  ----\n");
    }
}

void TargetPowerOff() {
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(1, 0);
    DelayMs(20);
}
