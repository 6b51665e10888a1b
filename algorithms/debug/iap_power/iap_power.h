// The power-off of the ROM-IAP program, which the keyed-command, direct-write and SROM programs
// run as their TargetPowerOff too: VCC and supply 2 switched off, then all three levels to 0.
// Supply 0 (VPP) is not switched.
#pragma once

void IapPowerOff();
