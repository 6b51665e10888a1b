// Frames on the single-wire link and the replies to them.
#include <array>

#include "framework/framework.h"
#include "program.h"
#include "uart1w.h"

namespace {

constexpr uint8_t kSoh = 0x01, kStx = 0x02, kEtx = 0x03, kEtb = 0x17;
constexpr uint32_t kProgressStep = 4096;

// The reply to a data frame: ST1 says it was taken, ST2 how writing or comparing it went.
void CheckFrameReply(uint8_t st1, uint8_t st2, bool programming) {
    if (!Variant.failsWithStatus) {
        if (st1 != kAck || st2 != kAck) SyncFailed(0, 0, 0);
        return;
    }
    if (st2 == kAck) return;
    if (programming) {
        FailExit(3, 2, 0);
    } else {
        SyncFailed(st2, 0, 0);
    }
}

}  // namespace

void SendBytePaused(uint8_t byte) {
    UartSend(byte);
    DelayUs(4);
}

void SendCommand(std::initializer_list<uint8_t> command) {
    const auto len = static_cast<uint8_t>(command.size());
    SetPin(kDirectionPin);
    Variant.sendByte(kSoh);
    Variant.sendByte(len);
    unsigned sum = len;
    for (uint8_t b : command) {
        Variant.sendByte(b);
        sum += b;
    }
    Variant.sendByte(static_cast<uint8_t>(-sum));
    Variant.sendByte(kEtx);
    ClrPin(kDirectionPin);
}

void SendDataFrame(const uint8_t* data, int count, bool last) {
    const auto len = static_cast<uint8_t>(count);  // 256 goes as 0
    SetPin(kDirectionPin);
    Variant.sendByte(kStx);
    Variant.sendByte(len);
    unsigned sum = len;
    for (int i = 0; i < count; ++i) {
        Variant.sendByte(data[i]);
        sum += data[i];
    }
    Variant.sendByte(static_cast<uint8_t>(-sum));
    Variant.sendByte(last ? kEtx : kEtb);
    ClrPin(kDirectionPin);
}

uint8_t Recv() {
    return UartRecvByteTo(kBootRomLink);
}

uint8_t RecvStatus() {
    std::array<uint8_t, 5> frame;  // STX, LEN, ST1, SUM, ETX
    for (uint8_t& b : frame) b = Recv();
    return frame[2];
}

void SendBufferFrames(uint32_t start, uint32_t end, bool programming, uint32_t progressBase,
                      uint32_t progressTotal) {
    std::array<uint8_t, kFrame> data;
    for (uint32_t group = start; group < end; group += 2 * kFrame) {
        MaskTargetInterrupts();
        for (uint32_t frame = group; frame < group + 2 * kFrame; frame += kFrame) {
            for (uint8_t& b : data) b = GetByte();
            DelayUs(Variant.framePauseUs);
            SendDataFrame(data.data(), kFrame, frame + kFrame >= end);
            std::array<uint8_t, 6> reply;  // STX, LEN, ST1, ST2, SUM, ETX
            for (uint8_t& b : reply) b = Recv();
            CheckFrameReply(reply[2], reply[3], programming);
        }
        UnmaskTargetInterrupts();
        const uint32_t done = progressBase + group + 2 * kFrame - start;
        if (done % kProgressStep == 0) {
            Progress(static_cast<int>(done), static_cast<int>(progressTotal));
        }
    }
}
