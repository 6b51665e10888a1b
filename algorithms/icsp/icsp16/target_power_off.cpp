#include "target_power_off.h"

#include "framework/framework.h"

void TargetPowerOff() {
    PowerSwitch(0, 0);
    PowerSwitch(1, 0);
    PowerSwitch(2, 0);
    DelayMs(20);
}
