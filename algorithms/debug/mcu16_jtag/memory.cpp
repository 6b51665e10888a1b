// Area 0 in 4 KiB blocks from offset 0 to its length: Read, Verify, BlankCheck and Program.
#include "framework/framework.h"
#include "framework/regs.h"
#include "program.h"

namespace {

constexpr int kWordsPerBlock = kBlockBytes / 2;
constexpr int kPageBytes = 128, kPageWords = kPageBytes / 2;

// Walks area 0 block by block: o from 0 to the length, continuing at 0x10000 when it reaches
// 0xF000. Command 1 sets the address before the first block and the one at 0x10000 (the
// read commands step it in between); with moveBuffer the buffer address follows the jump, so
// that buffer offsets stay the chip's offsets. block(o) returns false to stop (a failure
// that FailExit returned from).
template <typename Block>
void ForEachBlock(int64_t length, bool setAddress, bool moveBuffer, Block block) {
    for (int64_t o = 0; o != length;) {
        if (setAddress && (o == 0 || o == kGapEnd))
            JtagCmdWrite(kCmdAddress, kFlashBase + static_cast<uint32_t>(o), 24);
        if (!block(o) || JtagLinkFailed) return;
        o += kBlockBytes;
        if (o == kGapStart) {
            o = kGapEnd;
            if (o != length && moveBuffer) SetBufAddr(kGapEnd, 0);
        }
        if (o != length) Progress(static_cast<int>(o), static_cast<int>(length));
    }
}

void FetchBlock() {
    GetBufWhole(kBlockBytes);
}

// Masked power-up, connect and read unlock, as Read and Verify begin.
void OpenForReading() {
    SetBufAddr(0, 0);
    MaskTargetInterrupts();
    TargetPowerOn();
    JtagConnect();
    FlashPasswordUnlockRead();
    UnmaskTargetInterrupts();
}

// Enter page mode for page p, load its 64 words from the buffer, write it, wait.
void ProgramPage(int64_t o) {
    const uint32_t p = kFlashBase + static_cast<uint32_t>(o);
    Assign((static_cast<uint32_t>(o) & 0xC0000) | (kFlashBase + 0xAA), 0x50);
    Assign(p, 0xAA);
    JtagCmdWrite(kCmdAddress, p | 0xF2, 24);
    for (int i = 0; i < kPageWords; ++i) JtagCmdWrite(kCmdWrite, GetHalf(), 16);
    Assign((p & 0xFFFF00) | 0xAA, 0xA0);
    Assign((p & 0xFFFF00) | 0x5A, 0xAA);
    BusyPoll(0x3);
}

}  // namespace

int64_t AreaBytes() {
    const int64_t length = AreaLength[0];
    if (length < 0 || length > regs::DATABUF_SIZE) FatalExit("Range exceeds buffer");
    if (length % kBlockBytes != 0) FatalExit("Range not in 4K blocks");
    if (length >= kGapStart && length < kGapEnd) FatalExit("Range ends in 0xF000-0xFFFF");
    return length;
}

void Read() {
    const int64_t length = AreaBytes();
    OpenForReading();
    ForEachBlock(length, true, true, [](int64_t) {
        for (int i = 0; i < kWordsPerBlock; ++i) PutHalf(JtagCmdRead(kCmdReadStep, 16));
        PutBuf(kBlockBytes);
        return true;
    });
    TargetPowerOff();
}

void Verify() {
    const int64_t length = AreaBytes();
    OpenForReading();
    ForEachBlock(length, true, true, [](int64_t o) {
        FetchBlock();
        for (int i = 0; i < kWordsPerBlock; ++i) {
            const uint16_t read = JtagCmdRead(kCmdReadStep, 16);
            const uint16_t want = GetHalf();
            if (read != want) {
                FailExit(static_cast<int32_t>(o + 2 * i), static_cast<int16_t>(read),
                         static_cast<int16_t>(want));
                return false;
            }
        }
        return true;
    });
    TargetPowerOff();
}

void BlankCheck() {
    const int64_t length = AreaBytes();
    MaskTargetInterrupts();
    TargetPowerOn();
    JtagConnect();
    FlashPasswordUnlockRead();
    ForEachBlock(length, true, false, [](int64_t o) {
        for (int i = 0; i < kWordsPerBlock; ++i) {
            const uint16_t read = JtagCmdRead(kCmdReadStep, 16);
            if (read != 0) {
                FailExit(static_cast<int32_t>(o + 2 * i), static_cast<int16_t>(read), 0);
                return false;
            }
        }
        return true;
    });
    TargetPowerOff();
    UnmaskTargetInterrupts();
}

// No password: a protected chip takes a program only after an Erase lifted its protection.
void Program() {
    const int64_t length = AreaBytes();
    SetBufAddr(0, 0);
    MaskTargetInterrupts();
    TargetPowerOn();
    JtagConnect();
    UnmaskTargetInterrupts();
    ForEachBlock(length, false, true, [](int64_t o) {
        FetchBlock();
        for (int64_t page = o; page < o + kBlockBytes && !JtagLinkFailed; page += kPageBytes)
            ProgramPage(page);
        return true;
    });
    TargetPowerOff();
}
