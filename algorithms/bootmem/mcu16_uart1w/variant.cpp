#include "program.h"
#include "uart1w.h"

// Code and data flash at 115200 bit/s, the direction line around each byte; the connection is
// kept for ReadId and Security; the supply goes off at the end of each handler.
const Uart1wVariant Variant{.sendByte = UartSendByte1w,
                            .speedByte = 0x00,
                            .rateAfterSpeed = 0,
                            .keepsConnection = true,
                            .powerOff = TargetPowerOffSupply,
                            .signatureTexts = true,
                            .opening = TargetPowerOn,
                            .dataFlash = true,
                            .framePauseUs = 200,
                            .failsWithStatus = true,
                            .consoleLines = true};
