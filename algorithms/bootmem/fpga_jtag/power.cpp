// The geometry check, power-up with the TAP reset, and the finish that every handler but
// ReadId ends with.
#include "fpga_jtag.h"
#include "framework/framework.h"
#include "framework/regs.h"
#include "tap_pins.h"

JtagGeometry ReadGeometry() {
    const FpgaJtagVariant& v = FpgaVariant;
    JtagGeometry g{ParamWords[0], ParamWords[1], ParamWords[2], 0, 0};
    // Without a whole register to shift, TMS never rises before the last bit and the TAP
    // would be left in Shift-DR.
    if (g.rows < 0) FatalExit("Row count negative");
    if (g.rowBits <= 0) FatalExit("Row length 0");
    if (g.bsrBits <= 0) FatalExit("Boundary-scan length 0");
    if (v.op.programExtra != kNone) {
        g.extraBits = ParamWords[3];
        if (g.extraBits <= 0 || g.extraBits > 256 || g.extraBits % 8 != 0)
            FatalExit("Extra block not 8-256 bits in bytes");
    }
    int64_t beside = 0;
    for (int i = 0; i < v.partCount; ++i) beside += v.parts[i].bits;
    g.areaBytes = int64_t{g.rows} * g.rowBits + beside;
    if (g.areaBytes > regs::DATABUF_SIZE) FatalExit("Fuse rows exceed buffer");
    return g;
}

void TargetPowerOn() {
    ReadGeometry();
    SetLevel(0, VppLevel);
    SetLevel(2, Vcc2Level);
    SetLevel(1, VccLevel);
    SetPinMode(tap::kTdi, 1);
    SetPinMode(tap::kTdo, 0);
    SetPinMode(tap::kTck, 1);
    SetPinMode(tap::kTms, 1);
    for (unsigned pin = 0; pin < 8; ++pin) ClrPin(pin);
    DelayMs(1);
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 1);
    DelayMs(10);
    tap::Tdi(0);
    ClrPin(tap::kTck);
    tap::Tms(0);
    DelayMs(20);
    tap::TestLogicReset();
}

void JtagFinish(bool fail) {
    const FpgaJtagVariant& v = FpgaVariant;
    if (fail) tap::TestLogicReset();
    tap::ShiftIr(v.op.disable);
    tap::IdleClocks(v.idle);
    DelayMs(10);
    tap::ShiftIr(v.op.bypass);
    tap::IdleClocks(100);
    DelayMs(10);
    if (v.finishInReset) {
        tap::Tms(1);
        for (int i = 0; i < 6; ++i) tap::Clock();
    }
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 0);
    DelayMs(10);
    if (fail)
        FailExit(0, static_cast<int16_t>(tap::LastExpected), static_cast<int16_t>(tap::LastRead));
}
