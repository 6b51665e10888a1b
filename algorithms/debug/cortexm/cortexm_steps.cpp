// Power-on and connect, register polls and the area check of the Cortex-M flash layer.
#include <cstdio>

#include "cortexm_flash.h"
#include "framework/framework.h"
#include "swd_engine.h"

void PowerOnConnect() {
    TargetPowerOn();
    SwdConnectHalt();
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

// Whole blocks from a block boundary, within the DataBuffer: block reads wrap inside the
// MEM-AP's auto-increment page, and the walks end only when the offset lands on the end.
FlashArea CheckedArea(const FlashArea& a) {
    const int64_t length = a.end - a.start;
    if (length <= 0 || length > regs::DATABUF_SIZE) FatalExit("Range exceeds buffer");
    if (length % a.blockBytes != 0 || a.start % a.blockBytes != 0 || a.start < 0) {
        char text[40];
        if (a.blockBytes % 1024 == 0)
            std::snprintf(text, sizeof text, "Range not in %dK blocks", a.blockBytes / 1024);
        else
            std::snprintf(text, sizeof text, "Range not in %d blocks", a.blockBytes);
        FatalExit(text);
    }
    return a;
}
