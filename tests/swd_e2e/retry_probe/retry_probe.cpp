// An algorithm program whose blank check reads the chip through the SWD engine, for the AUTO
// blank-check retry: there FailExit returns to the failing transfer, and the handler must
// still come to its end at once and the next power cycle must reach the target again.
#include "framework/driver.h"
#include "framework/framework.h"
#include "swd_engine.h"

// The engine's own routines, retry budget and power-up check.
const SwdEngineConfig SwdConfig{};

namespace {

void BlankCheck() {
    TargetPowerOn();
    SwdConnectHalt();
    SwdBlockReadBegin(0x08000000);
    for (int o = 0; o < 4096; o += 4) {
        const uint32_t word = SwdApRead(kApDrw);
        if (word != 0xFFFFFFFF) {
            FailExit(o, static_cast<int16_t>(word), -1);
            break;
        }
    }
    TargetPowerOff();
}

// The operation run between the two blank checks: reports whether the target answered.
void Erase() {
    TargetPowerOn();
    const uint32_t id = SwdReadIdcode();
    TargetPowerOff();
    SendText((id >> 1 & 0x7FF) == 0x23B ? "ID OK" : "ID LOST");  // designer field of the DPIDR
}

}  // namespace

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"BlankCheck", BlankCheck},
    {"Erase", Erase},
    {"$", nullptr},
};
