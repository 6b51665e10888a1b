#include "cfgword.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"

using namespace icsp24;

void PollC2(int failAt, const char* text, int delayMs) {
    PollWr(failAt, text, [delayMs] {
        if (delayMs > 0) DelayMs(delayMs);
        IcspSix(kGoto200);
        IcspSix(kNop);
        IcspSix(kMovNvmconW2);
        IcspSix(MovToVisi(2));
        IcspSix(kNop);
        const uint16_t nvmcon = IcspRegout();
        if (nvmcon & 0x8000) IcspSix(kNop);
        return nvmcon;
    });
}
