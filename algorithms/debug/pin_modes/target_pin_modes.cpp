#include "target_pin_modes.h"

#include "framework/pins.h"

void SetTargetPinModes() {
    for (unsigned pin = 0; pin < 8; ++pin) SetPinMode(pin, pin <= 2 ? 0 : 1);
}
