// Power-on and connect, register polls and the area check of the Cortex-M flash layer.
#include <cstdio>

#include "cortexm_flash.h"
#include "framework/framework.h"
#include "swd_engine.h"

bool PowerOnConnect() {
    TargetPowerOn();
    SwdConnectHalt();
    return !SwdLinkFailed;
}

void SlowIndependentWatchdog() {
    constexpr uint32_t kKr = 0x40003000, kPr = 0x40003004, kRlr = 0x40003008, kSr = 0x4000300C;
    SwdMemWrite32(kKr, 0x5555);  // PR and RLR writable
    SwdMemWrite32(kPr, 7);       // the longest prescaler
    SwdMemWrite32(kRlr, 0xFFF);  // the longest reload
    SwdMemRead32(kSr);
    SwdMemWrite32(kKr, 0xAAAA);  // refresh with the new values
}

bool PollRegister(const RegisterPoll& poll, const FailTriple& fail) {
    uint32_t value = 0;
    for (int i = 0; i < poll.reads; ++i) {
        if (poll.delayUs) DelayUs(poll.delayUs);
        value = SwdMemRead32(poll.reg);
        if ((value & poll.mask) == poll.done) return true;
        if (SwdLinkFailed) return false;
    }
    FailExit(fail.valueAt == 1 ? static_cast<int32_t>(value) : fail.first,
             fail.valueAt == 2 ? static_cast<int16_t>(value) : fail.second,
             fail.valueAt == 3 ? static_cast<int16_t>(value) : fail.third);
    return false;
}

int64_t EndAfter(int64_t last) {
    int64_t end = 0;
    return __builtin_add_overflow(last, 1, &end) ? last : end;
}

// Whole blocks within the DataBuffer, from a word inside the address space: the walks end only
// when the offset lands on the end, and a word address that is not aligned would reach the
// word below it. The bounds come from the ParamBlock, so no sum of them may overflow.
FlashArea CheckedArea(const FlashArea& a) {
    int64_t length = 0;
    if (__builtin_sub_overflow(a.end, a.start, &length) || length <= 0 ||
        length > regs::DATABUF_SIZE)
        FatalExit("Range exceeds buffer");
    if (!a.anyLength && length % a.blockBytes != 0) {
        char text[40];
        if (a.blockBytes % 1024 == 0)
            std::snprintf(text, sizeof text, "Range not in %dK blocks", a.blockBytes / 1024);
        else
            std::snprintf(text, sizeof text, "Range not in %d blocks", a.blockBytes);
        FatalExit(text);
    }
    if (a.start < 0 || a.end > (int64_t{1} << 32) - a.base)
        FatalExit("Range exceeds address space");
    if (a.start % 4 != 0) FatalExit("Range start not word-aligned");
    return a;
}
