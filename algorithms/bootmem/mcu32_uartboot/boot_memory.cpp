// The memory commands: programming, reading, erasing, area sums and blank checks.
#include <algorithm>
#include <array>
#include <numeric>

#include "framework/framework.h"
#include "framework/regs.h"
#include "program.h"

namespace {

constexpr uint32_t kEndMark = 0xFFFFFFFF;
// The chip may work a while before it accepts the programming selection.
constexpr int kSelectPolls = 10 * kBootPolls;

void PutBe32(uint8_t* p, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) *p++ = static_cast<uint8_t>(x >> s);
}

// 0 for 0x06; after the error code, the error byte; any other reply itself.
int AckOrError(uint8_t errorCode) {
    const uint8_t reply = BootRecvOr(0, 0, 0);
    if (reply == 0x06) return 0;
    if (reply == errorCode) return BootRecvOr(0, 0, 0);
    return reply;
}

bool AreaFits(const BootArea& area, int32_t size) {
    return area.blockSize != 0 && area.blockSize <= kBootBlockMax && area.blockCount != 0 &&
           uint64_t{area.blockSize} * area.blockCount == static_cast<uint64_t>(size) &&
           size % kBootPage == 0 && static_cast<uint32_t>(size) <= regs::DATABUF_SIZE;
}

bool AreaSum(uint8_t command, uint8_t replyCode, uint32_t& sum) {
    TargetInterruptMask masked;
    BootSendByte(command);
    std::array<uint8_t, 7> reply;
    for (uint8_t& b : reply) {
        if (!BootRecv(b)) return false;
    }
    if (reply[0] != replyCode) FailExit(16, 1, 0);
    if (reply[1] != 0x04) FailExit(16, 2, 0);
    if (std::accumulate(reply.begin(), reply.end(), 0u) & 0xFF) FailExit(16, 3, 3);
    sum = Be32(&reply[2]);
    return true;
}

bool AreaBlank(uint8_t command, uint8_t notBlankCode) {
    TargetInterruptMask masked;
    BootSendByte(command);
    const uint8_t reply = BootRecvOr(0, 0, 0);
    if (reply == 0x06) return true;
    if (reply != notBlankCode) FailExit(14, 3, 3);
    if (BootRecvOr(0, 0, 0) != 0x52) FailExit(14, 2, 0);
    return false;
}

}  // namespace

uint32_t UserSize() {
    return static_cast<uint32_t>(ParamWords[1]);
}
uint32_t DataSize() {
    return static_cast<uint32_t>(ParamWords[2]);
}

// The buffer is fetched and returned by the ParamBlock sizes and walked by the chip's blocks:
// a chip whose layout differs would be programmed with bytes that never came from the buffer.
void CheckAreaSizes() {
    if (AreaFits(UserArea, ParamWords[1]) && AreaFits(DataArea, ParamWords[2])) return;
    ShowMsg("Area size error %x %x", UserArea.Size(), DataArea.Size());
    FailExit(8, 5, 0);
}

void SelectProgArea() {
    TargetInterruptMask masked;
    BootSendByte(0x43);
    uint8_t reply = 0;
    if (!BootRecv(reply, kSelectPolls) || reply != 0x06) FailExit(20, 1, 1);
}

int ProgramPage(uint32_t address, std::span<const uint8_t, kBootPage> data) {
    std::array<uint8_t, 5 + kBootPage> frame{0x50};
    PutBe32(&frame[1], address);
    std::copy(data.begin(), data.end(), frame.begin() + 5);
    TargetInterruptMask masked;
    BootSendFrame(frame);
    return AckOrError(0xD0);
}

void EndProgramming() {
    TargetInterruptMask masked;
    BootSendFrame({0x50, 0xFF, 0xFF, 0xFF, 0xFF});
    AckOrError(0xD0);
}

void ReadMemory(uint32_t address, std::span<uint8_t> out) {
    std::array<uint8_t, 11> frame{0x52, 0x09, 0x01};
    PutBe32(&frame[3], address);
    PutBe32(&frame[7], static_cast<uint32_t>(out.size()));
    TargetInterruptMask masked;
    BootSendFrame(frame);
    const uint8_t reply = BootRecvOr(0, 0, 0);
    if (reply == 0xD2) {
        switch (BootRecvOr(0, 0, 0)) {
            case 0x11:
                FailExit(13, 1, 0);
                break;
            case 0x2A:
                FailExit(13, 2, 0);
                break;
            case 0x2B:
                FailExit(13, 3, 0);
                break;
            default:
                // A block that came back without data would shift or drop the image.
                FailExit(13, 6, 6);
        }
    }
    if (reply != 0x52) FailExit(13, 6, 6);
    unsigned sum = reply;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = BootRecvOr(0, 0, 0);
        sum += b;
        size = size << 8 | b;
    }
    if (size != out.size()) FailExit(13, 4, 0);
    for (uint8_t& b : out) {
        b = BootRecvOr(0, 0, 0);
        sum += b;
    }
    sum += BootRecvOr(0, 0, 0);
    if (sum & 0xFF) FailExit(13, 5, 0);
}

int EraseBlock(uint32_t address) {
    std::array<uint8_t, 6> frame{0x59, 0x04};
    PutBe32(&frame[2], address);
    TargetInterruptMask masked;
    BootSendFrame(frame);
    return AckOrError(0xD9);
}

void EraseAll() {
    {
        TargetInterruptMask masked;
        BootSendByte(0x48);
        if (BootRecvOr(0, 0, 0) != 0x06) FailExit(11, 1, 0);
    }
    for (uint32_t i = 0; i < UserArea.blockCount; ++i) {
        if (EraseBlock(UserArea.start + i * UserArea.blockSize) != 0) ShowMsg("EA Block %x", i);
    }
    for (uint32_t i = 0; i < DataArea.blockCount; ++i) {
        EraseBlock(DataArea.start + i * DataArea.blockSize);
    }
    EraseBlock(kEndMark);
}

bool UserSum(uint32_t& sum) {
    return AreaSum(0x4B, 0x5B, sum);
}
bool DataSum(uint32_t& sum) {
    return AreaSum(0x61, 0x71, sum);
}
bool UserBlankCheck() {
    return AreaBlank(0x4D, 0xCD);
}
bool DataBlankCheck() {
    return AreaBlank(0x62, 0xE2);
}
