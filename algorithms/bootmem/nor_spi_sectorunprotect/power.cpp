#include <cstdio>

#include "framework/framework.h"
#include "program.h"
#include "spinor.h"

void TargetPowerOn() {
    NorPinsSetup();
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, VccLevel);
    PowerSwitch(0, 1);
    PowerSwitch(1, 1);
    PowerSwitch(2, 1);
    SetFpgaByte4(0);
    DelayMs(20);
    NorSpiOpen();
    Cs2High();
    CsHigh();
    DelayUs(100);
    InitDone = 1;
    printf("\t----  End init  ----\n");
}
