// The OTP area (data area 1) in 512-byte blocks, and its lock words.
#include "cortexm_flash.h"
#include "framework/framework.h"
#include "swd_engine.h"

void OTP_Prog() {
    ProgramArea(OtpArea());
}

void OTP_Read() {
    ReadArea(OtpArea());
}

void OTP_Veri() {
    VerifyArea(OtpArea());
}

void OTP_Blank() {
    BlankArea(OtpArea());
}

void OTP_Lock() {
    SetBufAddr(0, 1);
    PowerOnConnect();
    Unlock();
    SwdMemWrite32(kFlashCr, kCrProgramWordsLocked);
    for (uint32_t i = 0; i < 4; ++i) SwdMemWrite(kOtpLockBase + 4 * i, 0);  // all 16 blocks
    SwdIdleClocks();
    TargetPowerOff();
}
