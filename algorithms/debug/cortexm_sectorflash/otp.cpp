// The OTP area (data area 1) in 512-byte blocks, and its lock words.
#include "framework/framework.h"
#include "sector_flash.h"

void OTP_Prog() {
    ProgramArea(OtpArea(), kWordProgramming);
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
    kWordProgramming.open();
    for (uint32_t i = 0; i < 4; ++i) SwdMemWrite(kOtpLockBase + 4 * i, 0);  // all 16 blocks
    SwdIdleClocks();
    TargetPowerOff();
}
