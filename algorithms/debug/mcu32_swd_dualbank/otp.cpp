// The OTP area (data area 1) in 512-byte blocks, and its lock words.
#include "cortexm_flash.h"
#include "framework/framework.h"
#include "swd_engine.h"

namespace {
constexpr int kWordsPerBlock = kOtpBlockBytes / 4;

template <typename Expected>
void CompareOtp(int length, bool blockOffset, Expected expected) {
    for (int o = 0; o != length;) {
        const int block = o;
        SwdBlockReadBegin(kOtpBase + static_cast<uint32_t>(o));
        for (int i = 0; i < kWordsPerBlock; ++i, o += 4) {
            const uint32_t word = SwdApRead(kApDrw);
            const uint32_t want = expected();
            if (word != want) {
                FailExit(blockOffset ? block : o, static_cast<int16_t>(word),
                         static_cast<int16_t>(want));
                return;
            }
        }
        Progress(o, length);
    }
}
}  // namespace

void OTP_Prog() {
    const int length = OtpLength();
    SetBufAddr(0, 1);
    FetchBuffer(length);
    PowerOnConnect();
    Unlock();
    SwdMemWrite32(kFlashCr, kCrProgramWordsLocked);
    for (int o = 0; o != length;) {
        for (int i = 0; i < kWordsPerBlock; ++i, o += 4)
            SwdMemWrite(kOtpBase + static_cast<uint32_t>(o), GetWord());
        Progress(o, length);
    }
    SwdIdleClocks();
    TargetPowerOff();
}

void OTP_Read() {
    const int length = OtpLength();
    SetBufAddr(0, 1);
    PowerOnConnect();
    for (int o = 0; o != length; o += kOtpBlockBytes) {
        SwdBlockReadBegin(kOtpBase + static_cast<uint32_t>(o));
        for (int i = 0; i < kWordsPerBlock; ++i) PutWord(SwdApRead(kApDrw));
        Progress(o + kOtpBlockBytes, length);
    }
    PutBuf(length);
    TargetPowerOff();
}

void OTP_Veri() {
    const int length = OtpLength();
    SetBufAddr(0, 1);
    FetchBuffer(length);
    PowerOnConnect();
    CompareOtp(length, false, [] { return GetWord(); });
    TargetPowerOff();
}

void OTP_Blank() {
    const int length = OtpLength();
    SetBufAddr(0, 1);
    PowerOnConnect();
    CompareOtp(length, true, [] { return 0xFFFFFFFFu; });
    TargetPowerOff();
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
