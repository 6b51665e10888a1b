// The engine's power-down on its own, so that a program outside this family links it without
// the engine's configured routines.
#include "framework/framework.h"
#include "swd_engine.h"

void SwdEnginePowerOff() {
    SetLevel(0, 0);
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(1, 0);
    PowerSwitch(2, 0);
    DelayMs(20);
}
