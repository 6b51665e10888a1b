#include "program.h"

// Code flash only, at 235000 bit/s after the rate set (speed byte 0x01), the direction line
// around each frame; every handler but BlankCheck starts with the whole of ReadId, and the
// supplies stay on.
const Uart1wVariant Variant{.sendByte = SendBytePaused,
                            .speedByte = 0x01,
                            .rateAfterSpeed = 235000,
                            .keepsConnection = false,
                            .powerOff = TargetPowerOffReset,
                            .signatureTexts = false,
                            .opening = ReadId,
                            .dataFlash = false,
                            .framePauseUs = 0,
                            .failsWithStatus = false,
                            .consoleLines = false};
