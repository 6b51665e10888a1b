// CAN with the ISO 15765-2 transport over the "/dev/can" driver. Receives poll the driver every
// 50 us against the seam's monotonic clock; the transfers wait with the busy delays.
#include "framework/can.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "framework/buses.h"
#include "framework/pins.h"
#include "platform.h"

namespace {

constexpr int kFrameBytes = 8;
constexpr int kSingleMax = 7;
constexpr int kFirstData = 6, kConsecutiveData = 7;
constexpr uint8_t kFirstFrame = 0x10, kConsecutive = 0x20, kFlowControl = 0x30;
constexpr int kFlowTimeoutMs = 1000, kFirstTimeoutMs = 300, kConsecutiveTimeoutMs = 1000;
constexpr int kTurnMs = 12, kFrameGapMs = 50;
constexpr int kPollUs = 50;
// What the receiver asks for: continue, no block limit, 10 ms between frames.
constexpr uint8_t kFlowContinue[3] = {kFlowControl, 0x00, 0x0A};

int WriteFrame(const uint8_t* frame, int length) {
    return static_cast<int>(plat::Write(CanFd, frame, static_cast<size_t>(length)));
}

int ReadSome(uint8_t* into, int count) {
    return static_cast<int>(plat::Read(CanFd, into, static_cast<size_t>(count)));
}

bool LengthOk(int n, const char* who) {
    if (n >= 0 && n <= kCanMessageMax) return true;
    std::printf("#E:%s length %d\n", who, n);
    return false;
}

}  // namespace

void CanCtl(int arg, int code) {
    if (code == 1 || code == 2)
        plat::Ioctl(CanFd, static_cast<unsigned long>(code), static_cast<unsigned long>(arg));
}

int CanSetRate(int selector) {
    if (selector < 1 || selector > 3) return 0;
    return plat::Ioctl(CanFd, 3, static_cast<unsigned long>(selector - 1));
}

int CanCtl4(int arg) {
    return plat::Ioctl(CanFd, 4, static_cast<unsigned long>(arg));
}

int CanCtl9(int arg) {
    return plat::Ioctl(CanFd, 9, static_cast<unsigned long>(arg));
}

int Can_Recv(void* buffer, int count, int timeoutMs) {
    auto* into = static_cast<uint8_t*>(buffer);
    int got = 0;
    if (timeoutMs == 0) {
        while (got < count) {
            const int n = ReadSome(into + got, count - got);
            if (n > 0) got += n;
        }
        return got;
    }
    const uint64_t start = plat::MonotonicUs();
    const uint64_t limit = static_cast<uint64_t>(timeoutMs) * 1000;
    do {
        plat::Usleep(kPollUs);
        const int n = ReadSome(into + got, count - got);
        if (n > 0) got += n;
        if (got >= count) return got;
    } while (plat::MonotonicUs() - start <= limit);
    std::printf("#E:Can_Recv timeout\n");
    return -1;
}

int CanSend(const void* data, int n) {
    if (!LengthOk(n, "CanSend")) return -1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint8_t frame[kFrameBytes] = {};
    if (n <= kSingleMax) {
        frame[0] = static_cast<uint8_t>(n);
        std::memcpy(frame + 1, bytes, static_cast<size_t>(n));
        return WriteFrame(frame, n + 1);
    }
    frame[0] = static_cast<uint8_t>(kFirstFrame | (n >> 8 & 0x0F));
    frame[1] = static_cast<uint8_t>(n & 0xFF);
    std::memcpy(frame + 2, bytes, kFirstData);
    int result = WriteFrame(frame, kFrameBytes);

    uint8_t flow[3] = {};
    Can_Recv(flow, sizeof flow, kFlowTimeoutMs);
    // The values are reported, not applied: the frames keep their own fixed gap.
    if ((flow[0] & kFlowControl) != kFlowControl)
        std::printf("#E:FlowControl\n");
    else
        std::printf("#D:FS%d BS%d STmin %d\n", flow[0] & 0x0F, flow[1], flow[2]);
    DelayMs(kTurnMs);

    int sequence = 1;
    for (int at = kFirstData; at < n; at += kConsecutiveData) {
        const int part = n - at < kConsecutiveData ? n - at : kConsecutiveData;
        frame[0] = static_cast<uint8_t>(kConsecutive | sequence);
        std::memcpy(frame + 1, bytes + at, static_cast<size_t>(part));
        result = WriteFrame(frame, part + 1);
        sequence = (sequence + 1) & 0x0F;
        if (part == kConsecutiveData) DelayMs(kFrameGapMs);
    }
    return result;
}

int Can_Read(void* destination, int n) {
    if (!LengthOk(n, "Can_Read")) return -1;
    auto* out = static_cast<uint8_t*>(destination);
    uint8_t frame[kFrameBytes] = {};
    if (n <= kSingleMax) {
        const int got = Can_Recv(frame, n + 1, kFirstTimeoutMs);
        if (got <= 0) return got;
        // A single frame of another length is not the message asked for.
        if (frame[0] != n) {
            std::printf("#E:Can_Read1\n");
            return -1;
        }
        std::memcpy(out, frame + 1, static_cast<size_t>(n));
        return got;
    }
    // A receive that timed out ends the read: its bytes are not all there.
    int got = Can_Recv(frame, kFrameBytes, kFirstTimeoutMs);
    if (got < 0) return got;
    if (!(frame[0] & kFirstFrame) || (frame[0] & 0x0F) != (n >> 8 & 0x0F) ||
        frame[1] != (n & 0xFF)) {
        std::printf("#E:Can_Read1\n");
        return -1;
    }
    std::memcpy(out, frame + 2, kFirstData);
    DelayMs(kTurnMs);
    if (WriteFrame(kFlowContinue, sizeof kFlowContinue) <= 0) {
        std::printf("#E:Can_Read2\n");
        return -2;
    }
    DelayMs(kTurnMs);

    int sequence = 1;
    for (int at = kFirstData; at < n; at += kConsecutiveData) {
        const int part = n - at < kConsecutiveData ? n - at : kConsecutiveData;
        const bool last = part < kConsecutiveData;
        got = Can_Recv(frame, part + 1, kConsecutiveTimeoutMs);
        if (got < 0) return got;
        if ((frame[0] >> 4) != 0x2 || (frame[0] & 0x0F) != sequence) {
            std::printf(last ? "#E:Can_Read4\n" : "#E:Can_Read3\n");
            return last ? -4 : -3;
        }
        std::memcpy(out + at, frame + 1, static_cast<size_t>(part));
        sequence = (sequence + 1) & 0x0F;
    }
    return got;
}
