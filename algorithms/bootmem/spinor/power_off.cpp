// The SPI NOR programs' power-down on its own, so that a program with a power-down of its own can
// link the rest of the layer, and one with none of its own (the 8051 program) takes this one.
#include "framework/framework.h"
#include "spinor.h"

void TargetPowerOff() {
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(1, 0);
    DelayMs(20);
}
