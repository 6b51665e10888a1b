#include "cortexm_flash.h"
#include "framework/framework.h"
#include "swd_engine.h"

namespace {
constexpr int kPollReads = 14000;
}  // namespace

void PowerOnConnect() {
    SwdRetryBudget = 10000;
    SwdStrictPowerUp = FlashVariant.strictPowerUp ? 1 : 0;
    TargetPowerOn();
    SwdConnectHalt();
}

void Unlock() {
    SwdMemWrite32(kFlashKeyr, 0x45670123);
    SwdMemWrite32(kFlashKeyr, 0xCDEF89AB);
}

void OptionUnlock() {
    SwdMemWrite32(kFlashOptKeyr, 0x08192A3B);
    SwdMemWrite32(kFlashOptKeyr, 0x4C5D6E7F);
}

void Poll(uint32_t reg, uint32_t mask, int n) {
    for (int i = 0; i < kPollReads; ++i) {
        if (!(SwdMemRead32(reg) & mask)) return;
        if (SwdLinkFailed) return;
    }
    FailExit(n, static_cast<int16_t>(n), static_cast<int16_t>(n));
}

void LongPoll(int n, int delayUs, int limit) {
    for (int i = 0; i < limit; ++i) {
        DelayUs(delayUs);
        if (!(SwdMemRead32(kFlashSr) & kSrBusyOrError)) return;
        if (SwdLinkFailed) return;
    }
    FailExit(n, static_cast<int16_t>(n), static_cast<int16_t>(n));
}

// Whole 4 KiB blocks from a block boundary, within the DataBuffer: block reads wrap inside a
// 4 KiB page, and the loops end only when the offset lands exactly on the end.
FlashArea MainArea() {
    FlashArea a{kFlashBase, 0, AreaLength[0], kMainBlockBytes, 0};
    if (FlashVariant.dualBank) {
        a.start = AreaStart[0];
        a.end = AreaEnd[0] + 1;
    }
    const int64_t length = a.end - a.start;
    if (length <= 0 || length > regs::DATABUF_SIZE) FatalExit("Range exceeds buffer");
    if (length % kMainBlockBytes != 0 || a.start % kMainBlockBytes != 0 || a.start < 0)
        FatalExit("Range not in 4K blocks");
    return a;
}

// The OTP area is one 512-byte block; its lock words follow it, so a longer count would
// program buffer bytes into the locks.
FlashArea OtpArea() {
    const int64_t length = AreaLength[1];
    if (length <= 0 || length > regs::DATABUF_SIZE) FatalExit("Range exceeds buffer");
    if (length % kOtpBlockBytes != 0) FatalExit("Range not in 512 blocks");
    if (length > kOtpAreaBytes) FatalExit("Range exceeds OTP");
    return {kOtpBase, 0, length, kOtpBlockBytes, 1};
}
