// Logical target pins 0 to 7 on fixed SoC port lines, and the calibrated busy-wait delays.
#pragma once

int SetPinMode(unsigned pin, int mode);  // 0 input, 1 output, 2 special
void SetPinPullup(unsigned pin, int enable);
void SetPin(unsigned pin);
void ClrPin(unsigned pin);
int INPIN(unsigned pin);
void DelayUs(int n);
void DelayMs(int n);
// The unit count DelayUs(n) waits (n, n + n/7 or n + n/5).
long DelayUnits(int n);
// An empty loop of steps that cannot be optimised away (short fixed waits).
void SpinWait(int steps);
