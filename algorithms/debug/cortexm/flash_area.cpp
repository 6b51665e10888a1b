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

// The bytes of the word at o that lie inside the range: 4, fewer for the last word of an
// area of any length, 0 past its end.
int BytesInRange(const FlashArea& a, int64_t o) {
    return o >= a.end ? 0 : a.end - o >= 4 ? 4 : static_cast<int>(a.end - o);
}

// The low count bytes of a word.
uint32_t LowBytes(uint32_t word, int count) {
    return count >= 4 ? word : word & ((1u << (8 * count)) - 1);
}

// Before reading the word at o of a block that starts at block: a new block read at the
// block's start and wherever the MEM-AP's auto-increment is not sure to carry.
void FollowBlockRead(const FlashArea& a, int64_t block, int64_t o) {
    const uint32_t addr = Address(a, o);
    if (o == block || addr % SwdConfig.autoIncrementBytes == 0) SwdBlockReadBegin(addr);
}

// GetBuf of the whole area; FatalExit unless it all arrived.
void FetchBuffer(const FlashArea& a) {
    GetBufWhole(Length(a));
}

// The area's power-on and connect, under the interrupt mask when the area asks for it; false
// when the connect failed and FailExit returned, which ends the walk.
bool Begin(const FlashArea& a) {
    if (a.masked) MaskTargetInterrupts();
    return PowerOnConnect();
}

void Unmask(const FlashArea& a) {
    if (a.masked) UnmaskTargetInterrupts();
}

// The buffer's bytes of the word at o: a whole word, or the bytes in range one by one.
uint32_t ExpectedWord(int count) {
    if (count == 4) return GetWord();
    uint32_t word = 0;
    for (int i = 0; i < count; ++i) word |= static_cast<uint32_t>(GetByte()) << (8 * i);
    return word;
}

// Compares the area block by block against expected(count), the expected value of the count
// bytes of a word in range; the first difference fails with the offset of the word (or of its
// block). A failed transfer (the link then reads 0) ends it without a second failure.
template <typename Expected>
void CompareArea(const FlashArea& a, bool blockOffset, Expected expected) {
    const int words = a.blockBytes / 4;
    for (int64_t o = a.start; o < a.end;) {
        const int64_t block = o;
        for (int i = 0; i < words; ++i, o += 4) {
            FollowBlockRead(a, block, o);
            const uint32_t word = SwdApRead(kApDrw);
            if (SwdLinkFailed) return;
            const int count = BytesInRange(a, o);
            if (count == 0) continue;
            const uint32_t want = expected(count);
            if (LowBytes(word, count) != want) {
                FailExit(static_cast<int32_t>(blockOffset ? block : o), static_cast<int16_t>(word),
                         static_cast<int16_t>(want));
                return;  // only reached in the AUTO blank-check retry
            }
        }
        Progress(static_cast<int>(o < a.end ? o : a.end), static_cast<int>(a.end));
    }
}

}  // namespace

void ProgramArea(const FlashArea& a, const ProgramSteps& steps) {
    SetBufAddr(a.start, a.bufArea);
    FetchBuffer(a);
    if (Begin(a)) {
        steps.open();
        const int words = a.blockBytes / 4;
        for (int64_t o = a.start; o < a.end;) {
            for (int i = 0; i < words; ++i, o += 4) steps.writeWord(Address(a, o), GetWord());
            Progress(static_cast<int>(o), static_cast<int>(a.end));
        }
    }
    Unmask(a);
    if (steps.idleClocks) SwdIdleClocks();
    TargetPowerOff();
}

void ReadArea(const FlashArea& a) {
    SetBufAddr(a.start, a.bufArea);
    if (Begin(a)) {
        const int words = a.blockBytes / 4;
        for (int64_t o = a.start; o < a.end;) {
            const int64_t block = o;
            for (int i = 0; i < words; ++i, o += 4) {
                FollowBlockRead(a, block, o);
                const uint32_t word = SwdApRead(kApDrw);
                const int count = BytesInRange(a, o);
                if (count == 4)
                    PutWord(word);
                else
                    for (int k = 0; k < count; ++k) PutByte(word >> (8 * k));
            }
            Progress(static_cast<int>(o < a.end ? o : a.end), static_cast<int>(a.end));
        }
    }
    Unmask(a);
    PutBuf(Length(a));
    TargetPowerOff();
}

void VerifyArea(const FlashArea& a) {
    SetBufAddr(a.start, a.bufArea);
    FetchBuffer(a);
    if (Begin(a)) CompareArea(a, false, [](int count) { return ExpectedWord(count); });
    Unmask(a);
    TargetPowerOff();
}

void BlankArea(const FlashArea& a) {
    SetBufAddr(a.start, a.bufArea);
    if (Begin(a)) CompareArea(a, true, [&a](int count) { return LowBytes(a.blank, count); });
    Unmask(a);
    TargetPowerOff();
}
