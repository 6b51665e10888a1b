// The flash handlers: the loader's block loop from offset 0x1000 to the area-0 length.
#include <array>

#include "framework/framework.h"
#include "program.h"

namespace {

constexpr uint8_t kProgramPage = 0x00, kReadPage = 0x0F, kErasePages = 0x03, kAck = 0x55;
constexpr uint32_t kFlashBase = 0x10000000;
constexpr int kFrameSpin = 9;

constexpr int64_t kMaxLength = 0x10000000;  // the flash's addresses from 0x10000000

// The loops step 256 bytes from 0x1000 until they meet the length: any other length would
// never end them, and one of 0x1000 or less (or a negative one) leaves them nothing to do.
void CheckLength() {
    const int64_t length = AreaLength[0];
    if (length > kUserOffset &&
        ((length - kUserOffset) % kBlockBytes != 0 || length > kMaxLength)) {
        SendText("Range length must be 0x1000 plus whole 256-byte blocks");
        FailExit(0, 0, 0);
    }
}

// The end of the block range, checked: 0x1000 for an empty one.
uint32_t Length() {
    return AreaLength[0] > kUserOffset ? static_cast<uint32_t>(AreaLength[0]) : kUserOffset;
}

uint32_t BlockBytes() {
    return Length() - kUserOffset;
}

void BlockDone(uint32_t i) {
    LcdHex(84, static_cast<uint8_t>(i >> 16));
    LcdHex(86, static_cast<uint8_t>(i >> 8));
    LcdHex(88, static_cast<uint8_t>(i));
    Progress(static_cast<int>(i), static_cast<int>(Length()));
}

void Answer(int step, uint32_t i, uint8_t answer) {
    LcdHex(100, static_cast<uint8_t>(step));
    LcdHex(102, answer);
    DelayMs(1000);
    FailExit(static_cast<int32_t>(i), 0, answer);
}

// One read block's frame and its acknowledge; false once a failure was reported (only in the
// AUTO blank-check retry does FailExit return).
bool ReadFrame(uint32_t i, bool blankCheck) {
    SendFrame(kReadPage, i);
    const uint8_t answer = BootRecvByte();
    if (answer == kAck) return true;
    if (blankCheck) {
        FailExit(static_cast<int32_t>(i), 1, answer);
        return false;
    }
    LcdHex(100, 1);
    LcdHex(102, answer);
    FailExit(0, 0, 0);
    return false;
}

enum class ReadUse { kBuffer, kCompare, kBlank };

// Read, Verify and BlankCheck; false when a failure ended the walk.
bool ReadBlocks(ReadUse use) {
    for (uint32_t i = kUserOffset; i < Length(); i += kBlockBytes) {
        MaskTargetInterrupts();
        if (!ReadFrame(i, use == ReadUse::kBlank)) return false;
        for (uint32_t n = 0; n < kBlockBytes; ++n) {
            const uint8_t b = BootRecvByte();
            if (use == ReadUse::kBuffer) PutByte(b);
            if (use == ReadUse::kCompare && b != GetByte()) FailExit(0, 0, 0);
            if (use == ReadUse::kBlank && b != 0xFF) {
                FailExit(static_cast<int32_t>(i + kBlockBytes), b, 0xFF);
                return false;
            }
        }
        if (use != ReadUse::kBlank) UnmaskTargetInterrupts();
        BlockDone(i);
    }
    return true;
}

// The boot connect, and the image of the block range fetched.
void ConnectWithImage() {
    CheckLength();
    TargetPowerOn();
    if (BlockBytes()) {
        SetBufAddr(kUserOffset, 0);
        GetBuf(static_cast<int>(BlockBytes()));
    }
}

}  // namespace

void SendRawFrame(std::array<uint8_t, 16> f) {
    f[15] = 0;
    for (int k = 1; k < 15; ++k) f[15] ^= f[k];
    SpinWait(kFrameSpin);
    for (uint8_t b : f) BootSendByte(b);
}

void SendFrame(uint8_t command, uint32_t offset, const uint8_t* args, int count) {
    std::array<uint8_t, 16> f{};
    f[1] = command;
    const uint32_t address = kFlashBase + offset;
    for (int k = 0; k < 4; ++k) f[2 + k] = static_cast<uint8_t>(address >> (24 - 8 * k));
    for (int k = 0; k < count && k < 9; ++k) f[6 + k] = args[k];
    SendRawFrame(f);
}

void Program() {
    ConnectWithImage();
    for (uint32_t i = kUserOffset; i < Length();) {
        MaskTargetInterrupts();
        SendFrame(kProgramPage, i);
        uint8_t answer = BootRecvByte();
        if (answer != kAck) Answer(1, i, answer);
        for (uint32_t n = 0; n < kBlockBytes; ++n) BootSendByte(GetByte());
        i += kBlockBytes;
        answer = BootRecvByte();
        LcdHex(102, answer);
        if (answer != kAck) Answer(2, i, answer);
        UnmaskTargetInterrupts();
        BlockDone(i);
    }
    TargetPowerOff();
}

void Read() {
    CheckLength();
    TargetPowerOn();
    SetBufAddr(kUserOffset, 0);
    ReadBlocks(ReadUse::kBuffer);
    if (BlockBytes()) PutBuf(static_cast<int>(BlockBytes()));
    TargetPowerOff();
}

void Verify() {
    ConnectWithImage();
    ReadBlocks(ReadUse::kCompare);
    TargetPowerOff();
}

// After the last block the interrupt mask stays set. A failure in the AUTO retry ends the walk
// with the power cycle, so that the erase in between starts the boot ROM afresh.
void BlankCheck() {
    CheckLength();
    TargetPowerOn();
    ReadBlocks(ReadUse::kBlank);
    TargetPowerOff();
}

void Erase() {
    CheckLength();
    TargetPowerOn();
    MaskTargetInterrupts();
    const uint32_t endAddress = kFlashBase + Length();
    const uint8_t args[4] = {
        static_cast<uint8_t>(endAddress >> 24), static_cast<uint8_t>(endAddress >> 16),
        static_cast<uint8_t>(endAddress >> 8), static_cast<uint8_t>(endAddress)};
    SendFrame(kErasePages, kUserOffset, args, 4);
    const int blocks = static_cast<int>(BlockBytes() / kBlockBytes);
    for (int block = 0; block < blocks; ++block) {
        if (BootRecvByte() != kAck) FailExit(0, 0, 0);
        Progress(block + 1, blocks);
    }
    UnmaskTargetInterrupts();
    TargetPowerOff();
}
