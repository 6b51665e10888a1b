// The operations on buffer area 1: the security registers, or the secured OTP region.
#include <cstdio>

#include "framework/framework.h"
#include "secreg.h"

namespace {

uint32_t Start() {
    return static_cast<uint32_t>(AreaStart[1]);
}
uint32_t End() {
    return static_cast<uint32_t>(AreaLength[1]);
}
int Block() {
    return Variant.securedOtp ? 64 : 65;
}

// The handler's text, the set-up, area 1 from its start, and into the secured OTP region.
void Begin(const char* text) {
    SendText(text);
    TargetPowerOn();
    SetBufAddr(Start(), 1);
    if (Variant.securedOtp) NorFrame({0xB1});
}

// The chip stays in the secured OTP region until it is told to leave or loses power, and the
// next handler of an AUTO run powers it up without a power cycle.
void Leave() {
    if (Variant.securedOtp) NorFrame({0xC1});
}

void OpenRead() {
    CsLow();
    SpiSendByte(Variant.securedOtp ? 0x0B : 0x4B);
    NorSendAddress(Start(), 3);
    SpiSendByte(0x00);
}

NorLoop Area1(bool progress) {
    return {.start = Start(),
            .end = End(),
            .progressTotal = static_cast<int>(AreaLength[1]),
            .block = Block(),
            .chunk = Block(),
            .progress = progress};
}

}  // namespace

void Program_otp() {
    Begin("Program Secured OTP Memory");
    NorProgramOtp(Variant.securedOtp ? 0x02 : 0x42, Start(), Block());
    Leave();
}

void Read_otp() {
    Begin("Read Secured OTP Memory");
    OpenRead();
    Progress(static_cast<int>(Start()), static_cast<int>(AreaLength[1]));
    if (Variant.securedOtp) {
        NorReadPieces({32, 32});
    } else {
        NorReadPieces({32, 32, 1});
    }
    NorArrayReadEnd();
    Leave();
}

void Verify_otp() {
    Begin("Verify Secured OTP Memory");
    OpenRead();
    NorArrayPass(NorPass::kVerify, Area1(false));
    NorArrayReadEnd();
    Leave();
}

void BlankCheck_otp() {
    Begin("Blank_Check Secured OTP Memory");
    OpenRead();
    NorArrayPass(NorPass::kBlankCheck, Area1(true));
    NorArrayReadEnd();
    printf(" \n --- End Blank ---\n");
    Leave();
}
