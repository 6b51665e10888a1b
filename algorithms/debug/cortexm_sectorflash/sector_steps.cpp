// The sector-flash controller's keys, polls, programming mode and areas.
#include "framework/framework.h"
#include "sector_flash.h"

namespace {
constexpr int kPollReads = 14000;

void OpenForWords() {
    Unlock();
    SwdMemWrite32(kFlashCr, kCrProgramWordsLocked);
}
}  // namespace

const ProgramSteps kWordProgramming{.open = OpenForWords};

void Unlock() {
    SwdMemWrite32(kFlashKeyr, 0x45670123);
    SwdMemWrite32(kFlashKeyr, 0xCDEF89AB);
}

void OptionUnlock() {
    SwdMemWrite32(kFlashOptKeyr, 0x08192A3B);
    SwdMemWrite32(kFlashOptKeyr, 0x4C5D6E7F);
}

void Poll(uint32_t reg, uint32_t mask, int n) {
    PollRegister({.reg = reg, .mask = mask, .reads = kPollReads}, SameCode(n));
}

void LongPoll(int n, int delayUs, int limit) {
    PollRegister({.reg = kFlashSr, .mask = kSrBusyOrError, .reads = limit, .delayUs = delayUs},
                 SameCode(n));
}

FlashArea MainArea() {
    const bool dual = FlashVariant.dualBank;
    return CheckedArea({.base = kFlashBase,
                        .start = dual ? AreaStart[0] : 0,
                        .end = dual ? EndAfter(AreaEnd[0]) : AreaLength[0],
                        .blockBytes = kMainBlockBytes,
                        .bufArea = 0});
}

// The OTP area is one 512-byte block; its lock words follow it, so a longer count would
// program buffer bytes into the locks.
FlashArea OtpArea() {
    const FlashArea a = CheckedArea({.base = kOtpBase,
                                     .start = 0,
                                     .end = AreaLength[1],
                                     .blockBytes = kOtpBlockBytes,
                                     .bufArea = 1});
    if (a.end > kOtpAreaBytes) FatalExit("Range exceeds OTP");
    return a;
}
