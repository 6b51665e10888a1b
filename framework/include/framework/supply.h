// Target supplies (channels 0 VPP, 1 VCC, 2) with their DAC and switches, the tester handshake
// of the Agilent DLL mode, and the over-current interrupt.
#pragma once

extern int IrqFd;  // "/dev/Irq19", opened by InitOverCurrentIrq

void PowerSwitch(int channel, int on);
void SetLevel(int channel, int level);
void DacWrite(int channel, int level);
int DacWord(int channel, int code);
void InitOverCurrentIrq();
void OnOverCurrent(int signal);
