// Calibrated busy waits: pure loops, no system call, so bit timing holds with interrupts masked.
#include "framework/pins.h"
#include "platform.h"

long DelayUnits(int n) {
    if (n <= 0) return 0;
    if (n <= 9) return n;
    // The corrections were tuned so that the units add up to about n microseconds on the board.
    if (n <= 99) return n + n / 7;
    return n + n / 5;
}

void DelayUs(int n) {
    const long units = DelayUnits(n);
    if (units > 0) plat::BusyUnits(units);
}

void DelayMs(int n) {
    for (int i = 0; i < n; ++i) DelayUs(1000);
}

void SpinWait(int steps) {
    if (steps > 0) plat::SpinSteps(steps);
}
