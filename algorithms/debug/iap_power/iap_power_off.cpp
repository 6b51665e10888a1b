#include "framework/framework.h"
#include "iap_power.h"

void IapPowerOff() {
    PowerSwitch(1, 0);
    PowerSwitch(2, 0);
    DelayMs(20);
    SetLevel(0, 0);
    SetLevel(1, 0);
    SetLevel(2, 0);
    DelayMs(20);
}
