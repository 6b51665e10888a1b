// The handlers: every one powers up and sets the core up first; all but ReadId power off.
#include "framework/driver.h"
#include "framework/framework.h"
#include "iap_power.h"
#include "iap_program.h"

void TargetPowerOff() {
    IapPowerOff();
}

namespace {

constexpr uint32_t kBlockBytes = 256, kReadBlockBytes = 4096;

// The length of area 0, which the handlers take from offset 0; FatalExit before any traffic
// when the DataBuffer cannot hold it.
int RangeLength() {
    if (AreaLength[0] <= 0 || AreaLength[0] > regs::DATABUF_SIZE) FatalExit("Range exceeds buffer");
    return static_cast<int>(AreaLength[0]);
}

int Blocks(int length, uint32_t blockBytes) {
    return static_cast<int>((length + blockBytes - 1) / blockBytes);
}

void PowerOnSetup() {
    TargetPowerOn();
    CoreSetup();
}

// The next buffer word of a range of length bytes at offset o: a word past the end is erased
// flash (0xFF), not whatever the DataBuffer holds there; a word across it keeps its bytes in
// range.
uint32_t BufferWord(uint32_t o, int length) {
    const int64_t left = length - static_cast<int64_t>(o);
    const uint32_t word = left > 0 ? GetWord() : 0xFFFFFFFF;
    if (left <= 0 || left >= 4) return word;
    return word | (0xFFFFFFFFu << (8 * left));
}

// The 256-byte blocks of the range, each copied to the RAM buffer and then to flash or
// compared with it; the last block is padded with 0xFF.
void EachBlock(int length, bool program) {
    SetBufAddr(0, 0);
    GetBufWhole(length);
    MaskTargetInterrupts();
    PowerOnSetup();
    const int blocks = Blocks(length, kBlockBytes);
    for (int b = 0; b < blocks && !IapLinkFailed; ++b) {
        const uint32_t a = static_cast<uint32_t>(b) * kBlockBytes;
        uint32_t status = IapPrepareSectors(0, 15);
        if (status) Fail(static_cast<int32_t>(status), 0, 0);
        SwdWriteTriple(kReqTarWrite, 0, kDataBuffer);
        for (uint32_t i = 0; i < kBlockBytes; i += 4)
            SwdWriteTriple(kReqDrwWrite, 0, BufferWord(a + i, length));
        if (program) {
            SwdMemWrite32(kParams, a);
            SwdMemWrite32(kParams + 4, kDataBuffer);
            SwdMemWrite32(kParams + 8, kBlockBytes);
            SwdMemWrite32(kParams + 12, kCoreClockKhz);
            status = IapCall(kIapCopy);
            if (status) Fail(static_cast<int32_t>(status), 0xA8, 0xA8);
        } else {
            status = IapCompare(a, kDataBuffer, kBlockBytes);
            if (status) Fail(static_cast<int32_t>(a + SwdMemRead32(kResults + 4)), 0xA9, 0xA9);
        }
        CoreReset();
        Progress(b, blocks);
    }
    UnmaskTargetInterrupts();
    TargetPowerOff();
}

void ReadIdHandler() {
    PowerOnSetup();  // the identification check of the connect is the whole test
}

void Program() {
    EachBlock(RangeLength(), true);
}

void Verify() {
    EachBlock(RangeLength(), false);
}

// Block b's TAR is its start address; CSW increments through its 1024 words.
void Read() {
    const int length = RangeLength();
    SetBufAddr(0, 0);
    PowerOnSetup();
    const int blocks = Blocks(length, kReadBlockBytes);
    for (int b = 0; b < blocks; ++b) {
        SwdWriteTriple(kReqTarWrite, 0, static_cast<uint32_t>(b) * kReadBlockBytes);
        for (uint32_t i = 0; i < kReadBlockBytes; i += 4) {
            const uint32_t word = SwdReadTriple(kReqDrwRead, 0);
            const int64_t o = static_cast<int64_t>(b) * kReadBlockBytes + i;
            for (int k = 0; k < 4 && o + k < length; ++k) PutByte(word >> (8 * k));
        }
        Progress(b, blocks);
    }
    PutBuf(length);
    TargetPowerOff();
}

// Sectors 0 to 15, whatever the range.
void Erase() {
    PowerOnSetup();
    uint32_t status = IapPrepareSectors(0, 15);
    if (status) Fail(static_cast<int32_t>(status), 0, 0);
    if (!IapLinkFailed) {
        status = IapEraseSectors(0, 15);
        if (status) Fail(static_cast<int32_t>(status), 0, 0);
    }
    TargetPowerOff();
}

void BlankCheck() {
    MaskTargetInterrupts();
    PowerOnSetup();
    const uint32_t status = IapBlankCheckSectors(0, 15);
    if (status == kIapSectorNotBlank) {
        const uint32_t offset = SwdMemRead32(kResults + 4);
        const uint32_t content = SwdMemRead32(kResults + 8);
        Fail(0, static_cast<int16_t>(offset), static_cast<int16_t>(content));
    } else if (status) {
        Fail(static_cast<int32_t>(status), 0, 0);
    }
    UnmaskTargetInterrupts();
    TargetPowerOff();
}

}  // namespace

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"ReadId", ReadIdHandler}, {"Program", Program},       {"Read", Read},
    {"Verify", Verify}, {"Erase", Erase},          {"BlankCheck", BlankCheck}, {"$", nullptr},
};
