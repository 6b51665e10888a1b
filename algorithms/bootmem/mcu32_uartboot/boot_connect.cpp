// The connection of one power cycle: sync, device selection, the rate switch, the inquiries,
// the area layout and the programming state with its ID code.
#include <algorithm>
#include <array>
#include <numeric>

#include "framework/framework.h"
#include "program.h"

BootArea UserArea, DataArea;

namespace {

struct Fail {
    int32_t a;
    int16_t b, c;
};
// A reply byte that must have one value; replyAsC fails with the byte received as c.
struct Expect {
    uint8_t value;
    Fail fail;
    bool replyAsC = false;
};

constexpr int kSyncZeros = 48;
std::array<uint8_t, 4> DeviceCode;

// A reply of reply.size() bytes: the leading bytes as expected, the 8-bit sum of all 0. A
// time-out fails (0, 0, 0), or (timeoutTag, index of the byte, 1) when the tag is not 0.
void TakeReply(std::span<uint8_t> reply, std::initializer_list<Expect> head, Fail sumFail,
               int timeoutTag = 0) {
    for (size_t i = 0; i < reply.size(); ++i) {
        reply[i] =
            timeoutTag ? BootRecvOr(timeoutTag, static_cast<int16_t>(i), 1) : BootRecvOr(0, 0, 0);
        if (i < head.size()) {
            const Expect& e = head.begin()[i];
            if (reply[i] != e.value) FailExit(e.fail.a, e.fail.b, e.replyAsC ? reply[i] : e.fail.c);
        }
    }
    if ((std::accumulate(reply.begin(), reply.end(), 0u) & 0xFF) != 0) {
        FailExit(sumFail.a, sumFail.b, sumFail.c);
    }
}

struct RateStep {
    int rate, code;  // the code is the rate in units of 100 bit/s
};
constexpr std::array<RateStep, 3> kRates{{{156250, 1563}, {115200, 1152}, {57600, 576}}};

int RateCode() {
    for (const RateStep& r : kRates) {
        if (r.rate == BootRate()) return r.code;
    }
    return 0;
}

}  // namespace

int BootRate() {
    return SpeedClass >= 0 && SpeedClass < static_cast<int>(kRates.size()) ? kRates[SpeedClass].rate
                                                                           : 0;
}

void BootSync() {
    TargetInterruptMask masked;
    for (int i = 0; i < kSyncZeros; ++i) {
        BootSendByte(0x00);
        DelayUs(200);
    }
    if (BootRecvOr(0, 0, 0) != 0x00) FailExit(1, 0, 0);
    BootSendByte(0x55);
    if (BootRecvOr(2, 0, 0) != 0xE6) FailExit(1, 0, 1);
}

void DeviceInquiry() {
    TargetInterruptMask masked;
    BootSendByte(0x20);
    BootRecvOr(0, 0, 0);
    const uint8_t size = BootRecvOr(0, 0, 0);
    const uint8_t count = BootRecvOr(0, 0, 0);
    unsigned sum = 0x30u + size + count;
    DeviceCode.fill(0);
    for (int device = 0; device < count; ++device) {
        const uint8_t length = BootRecvOr(0, 0, 0);
        sum += length;
        for (int i = 0; i < length; ++i) {
            const uint8_t b = BootRecvOr(0, 0, 0);
            sum += b;
            if (device == 0 && i < 4) DeviceCode[i] = b;
        }
    }
    sum += BootRecvOr(0, 0, 0);
    if (sum & 0xFF) FailExit(2, 0, 0);
}

void DeviceSelect() {
    uint8_t reply;
    {
        TargetInterruptMask masked;
        BootSendFrame({0x10, 0x04, DeviceCode[0], DeviceCode[1], DeviceCode[2], DeviceCode[3]});
        reply = BootRecvOr(0, 0, 0);
        if (reply == 0x90) {
            uint8_t error;
            BootRecv(error);
        }
    }
    if (reply == 0x46) return;
    if (reply != 0x90) ShowMsg("Select device error %x\n", reply);
    FailExit(3, 0, 0);
}

void SetBitRate() {
    const int code = RateCode();
    {
        TargetInterruptMask masked;
        BootSendFrame({0x3F, 0x07, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code),
                       0x06, 0x40, 0x02, 0x01, 0x01});
        const uint8_t reply = BootRecvOr(0, 0, 0);
        if (reply != 0x06) FailExit(4, reply, 0);
    }
    if (UartSet(8, 1, 'N', 0, BootRate()) < 0) SendText("Uart Open error\n");
    DelayMs(10);
    {
        TargetInterruptMask masked;
        BootSendByte(0x06);
        uint8_t reply;
        if (!BootRecv(reply)) FailExit(4, 0, reply);
        if (reply != 0x06) FailExit(4, 1, reply);
    }
    DelayMs(20);
}

void Inquiry25() {
    TargetInterruptMask masked;
    BootSendByte(0x25);
    std::array<uint8_t, 12> reply;
    TakeReply(reply, {{0x35, {5, 0, 0}}, {0x09, {5, 1, 0}, true}, {0x01, {5, 2, 0}}}, {5, 3, 3});
}

void Inquiry2A() {
    TargetInterruptMask masked;
    BootSendByte(0x2A);
    std::array<uint8_t, 4> reply;
    TakeReply(reply, {{0x3A, {6, 1, 0}}, {0x01, {6, 2, 0}}}, {6, 3, 3});
}

void Inquiry2B() {
    TargetInterruptMask masked;
    BootSendByte(0x2B);
    std::array<uint8_t, 12> reply;
    TakeReply(reply, {{0x3B, {7, 1, 0}}, {0x09, {7, 2, 0}}, {0x01, {7, 3, 0}}}, {7, 4, 4}, 7);
}

void AreaInquiry() {
    TargetInterruptMask masked;
    BootSendByte(0x26);
    std::array<uint8_t, 29> reply;
    TakeReply(reply, {{0x36, {8, 1, 0}}, {0x00, {8, 2, 0}}, {0x19, {8, 2, 1}}, {0xDD, {8, 3, 0}}},
              {8, 4, 4}, 8);
    const uint8_t* v = &reply[4];
    UserArea = {Be32(v), Be32(v + 4), Be32(v + 8)};
    DataArea = {Be32(v + 12), Be32(v + 16), Be32(v + 20)};
}

int EnterProgState() {
    uint8_t reply;
    {
        TargetInterruptMask masked;
        BootSendByte(0x40);
        reply = BootRecvOr(0, 0, 0);
    }
    if (reply != 0x06 && reply != 0x16 && reply != 0x56) FailExit(9, 1, 0);
    // The ID code is fetched whatever the chip answered; 16 bytes of it are always sent.
    SetBufAddr(ParamWords[0], 0);
    GetBuf(std::max<int>(ParamBytes[0], 16));
    std::array<uint8_t, 16> idCode;
    for (size_t i = 0; i < idCode.size(); ++i) idCode[i ^ 3] = GetByte();  // words sent big-endian
    if (reply == 0x06) return 0;
    if (reply == 0x56) return 1;
    return SendIdCode(idCode);
}

int SendIdCode(std::span<const uint8_t, 16> idCode) {
    std::array<uint8_t, 18> frame{0x60, 0x10};
    std::copy(idCode.begin(), idCode.end(), frame.begin() + 2);
    for (int send = 1;; ++send) {
        uint8_t reply, error = 0;
        {
            TargetInterruptMask masked;
            BootSendFrame(frame);
            reply = BootRecvOr(10, 1, 0);
            if (reply == 0xE0) error = BootRecvOr(10, 3, 0);
        }
        if (reply == 0x06) return 0;
        if (reply == 0x56) return 2;
        if (reply != 0xE0) FailExit(10, 2, 0);
        if (error == 0x11) FailExit(10, 4, 0);
        if (error != 0x61) FailExit(10, 6, 0);
        if (send == 3) FailExit(10, 5, 0);
    }
}

int BootConnect() {
    BootSync();
    DeviceInquiry();
    DeviceSelect();
    ShowMsg("step3\n");
    SetBitRate();
    ShowMsg("step4\n");
    Inquiry25();
    ShowMsg("step5\n");
    Inquiry2A();
    ShowMsg("step6\n");
    Inquiry2B();
    ShowMsg("step7\n");
    AreaInquiry();
    ShowMsg("step8\n");
    const int result = EnterProgState();
    ShowMsg("step9\n");
    return result;
}
