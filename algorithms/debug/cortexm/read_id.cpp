// ReadId: the IDCODE fields without a connect, shown on the LCD when they differ.
#include "cortexm_flash.h"
#include "framework/framework.h"
#include "swd_engine.h"

void ReadId() {
    TargetPowerOn();
    const uint32_t id = SwdReadIdcode();
    TargetPowerOff();
    const int32_t maker = static_cast<int32_t>((id >> 20) & 0xFF);
    const int32_t device = static_cast<int32_t>(id & 0xFFF);
    if (maker != IdMaker || device != IdDevice) {
        LcdHex(64, static_cast<uint8_t>(maker));
        LcdHex(68, static_cast<uint8_t>(device));
        FailExit(0, static_cast<int16_t>(maker), static_cast<int16_t>(device));
    }
}
