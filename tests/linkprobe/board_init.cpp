// The board as the control program's start-up leaves it for a job: device nodes made, ports
// set up, bus timing, LEDs and all supplies off. Tests run it before starting a probe.
#include "framework/framework.h"

int main() {
    if (InitDevNodes() != 1 || MapHwRegs() != 1) return 1;
    InitGpio();
    InitBusTiming();
    for (int channel = 0; channel < 3; ++channel) DacWrite(channel, 0);
    DelayMs(1);
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 0);
    return 0;
}
