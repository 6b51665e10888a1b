// The block walks over one data area that the handlers of every controller share.
#include "cortexm_flash.h"
#include "framework/framework.h"
#include "swd_engine.h"

namespace {

int Length(const FlashArea& a) {
    return static_cast<int>(a.end - a.start);
}

uint32_t Address(const FlashArea& a, int64_t o) {
    return a.base + static_cast<uint32_t>(o);
}

// Before reading the word at o of a block that starts at block: a new block read at the
// block's start and wherever the MEM-AP's auto-increment is not sure to carry.
void FollowBlockRead(const FlashArea& a, int64_t block, int64_t o) {
    const uint32_t addr = Address(a, o);
    if (o == block || addr % SwdConfig.autoIncrementBytes == 0) SwdBlockReadBegin(addr);
}

// GetBuf of the whole area; FatalExit unless it all arrived.
void FetchBuffer(const FlashArea& a) {
    if (GetBuf(Length(a)) != Length(a)) FatalExit("Buffer data short");
}

// Compares the area block by block against expected(); the first difference fails with the
// offset of the word (or of its block).
template <typename Expected>
void CompareArea(const FlashArea& a, bool blockOffset, Expected expected) {
    const int words = a.blockBytes / 4;
    for (int64_t o = a.start; o < a.end;) {
        const int64_t block = o;
        for (int i = 0; i < words; ++i, o += 4) {
            FollowBlockRead(a, block, o);
            const uint32_t word = SwdApRead(kApDrw);
            const uint32_t want = expected();
            if (word != want) {
                FailExit(static_cast<int32_t>(blockOffset ? block : o), static_cast<int16_t>(word),
                         static_cast<int16_t>(want));
                return;  // only reached in the AUTO blank-check retry
            }
        }
        Progress(static_cast<int>(o), static_cast<int>(a.end));
    }
}

}  // namespace

void ProgramArea(const FlashArea& a, const ProgramSteps& steps) {
    SetBufAddr(a.start, a.bufArea);
    FetchBuffer(a);
    PowerOnConnect();
    steps.open();
    const int words = a.blockBytes / 4;
    for (int64_t o = a.start; o < a.end;) {
        for (int i = 0; i < words; ++i, o += 4) steps.writeWord(Address(a, o), GetWord());
        Progress(static_cast<int>(o), static_cast<int>(a.end));
    }
    SwdIdleClocks();
    TargetPowerOff();
}

void ReadArea(const FlashArea& a) {
    SetBufAddr(a.start, a.bufArea);
    PowerOnConnect();
    const int words = a.blockBytes / 4;
    for (int64_t o = a.start; o < a.end;) {
        const int64_t block = o;
        for (int i = 0; i < words; ++i, o += 4) {
            FollowBlockRead(a, block, o);
            PutWord(SwdApRead(kApDrw));
        }
        Progress(static_cast<int>(o), static_cast<int>(a.end));
    }
    PutBuf(Length(a));
    TargetPowerOff();
}

void VerifyArea(const FlashArea& a) {
    SetBufAddr(a.start, a.bufArea);
    FetchBuffer(a);
    PowerOnConnect();
    CompareArea(a, false, [] { return GetWord(); });
    TargetPowerOff();
}

void BlankArea(const FlashArea& a) {
    SetBufAddr(a.start, a.bufArea);
    PowerOnConnect();
    CompareArea(a, true, [&a] { return a.blank; });
    TargetPowerOff();
}
