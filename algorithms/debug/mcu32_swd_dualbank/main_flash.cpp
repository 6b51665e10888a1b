// Program, Read, Verify and BlankCk of the main flash, in 4 KiB blocks.
#include "cortexm_flash.h"
#include "framework/framework.h"
#include "swd_engine.h"

namespace {
constexpr int kWordsPerBlock = kMainBlockBytes / 4;

// Compares the range block by block against expected(); the first difference fails with
// the offset of the word (or of its block) and returns false.
template <typename Expected>
bool CompareRange(const FlashRange& r, bool blockOffset, Expected expected) {
    for (int64_t o = r.start; o != r.end;) {
        const int64_t block = o;
        SwdBlockReadBegin(kFlashBase + static_cast<uint32_t>(o));
        for (int i = 0; i < kWordsPerBlock; ++i, o += 4) {
            const uint32_t word = SwdApRead(kApDrw);
            const uint32_t want = expected();
            if (word != want) {
                FailExit(static_cast<int32_t>(blockOffset ? block : o), static_cast<int16_t>(word),
                         static_cast<int16_t>(want));
                return false;  // only reached in the AUTO blank-check retry
            }
        }
        Progress(static_cast<int>(o), static_cast<int>(r.end));
    }
    return true;
}
}  // namespace

void Program() {
    const FlashRange r = MainRange();
    SetBufAddr(r.start, 0);
    FetchBuffer(static_cast<int>(r.end - r.start));
    PowerOnConnect();
    Unlock();
    SwdMemWrite32(kFlashCr, kCrProgramWordsLocked);
    // No busy poll: a word written while the previous one programs waits on the bus (WAIT).
    for (int64_t o = r.start; o != r.end;) {
        for (int i = 0; i < kWordsPerBlock; ++i, o += 4)
            SwdMemWrite(kFlashBase + static_cast<uint32_t>(o), GetWord());
        Progress(static_cast<int>(o), static_cast<int>(r.end));
    }
    SwdIdleClocks();
    TargetPowerOff();
}

void Read() {
    const FlashRange r = MainRange();
    SetBufAddr(r.start, 0);
    PowerOnConnect();
    for (int64_t o = r.start; o != r.end;) {
        SwdBlockReadBegin(kFlashBase + static_cast<uint32_t>(o));
        for (int i = 0; i < kWordsPerBlock; ++i) PutWord(SwdApRead(kApDrw));
        o += kMainBlockBytes;
        Progress(static_cast<int>(o), static_cast<int>(r.end));
    }
    PutBuf(static_cast<int>(r.end - r.start));
    TargetPowerOff();
    ReadOptionInfo();
}

void Verify() {
    const FlashRange r = MainRange();
    SetBufAddr(r.start, 0);
    FetchBuffer(static_cast<int>(r.end - r.start));
    PowerOnConnect();
    CompareRange(r, false, [] { return GetWord(); });
    TargetPowerOff();
}

void BlankCk() {
    const FlashRange r = MainRange();
    SetBufAddr(r.start, 0);
    PowerOnConnect();
    CompareRange(r, true, [] { return 0xFFFFFFFFu; });
    TargetPowerOff();
}
