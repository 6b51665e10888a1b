// The SPI lines and the controller of the set-up, on their own, so that a program with a
// power-down of its own (the page-flash program) links them without the layer's.
#include "framework/framework.h"
#include "spinor.h"

void NorPinsSetup() {
    for (unsigned pin : {4u, 5u, 6u}) SetPinMode(pin, 2);
    SetPinMode(3, 1);
    SetPinMode(2, 1);
}

void NorSpiOpen() {
    DeviceOpen(kDevSpi);
    SpiCtl1(0);
    switch (SpeedClass) {
        case 0:
            SpiSetClock(12000000);
            break;
        case 1:
            SpiSetClock(5000000);
            break;
        case 2:
            SpiSetClock(1000000);
            break;
        default:
            break;
    }
}
