// Operation table of the link probe: a powered target cycle long enough for an over-current to
// strike, data blocks each way (the block length is ParamWords[0]), and texts too long for a
// record.
#include <cstdio>
#include <cstring>

#include "framework/framework.h"

namespace {

constexpr unsigned kClockPin = 3;
constexpr int kWorkToggles = 4000;  // 10 us apart: 40 ms of target work

void Power() {
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    PowerSwitch(1, 1);
    PowerSwitch(0, 1);
    PowerSwitch(2, 1);
    SetPinMode(kClockPin, 1);
    for (int i = 0; i < kWorkToggles; ++i) {
        if (i & 1)
            SetPin(kClockPin);
        else
            ClrPin(kClockPin);
        DelayUs(10);
    }
    SetLevel(0, 0);
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(0, 0);
    PowerSwitch(2, 0);
    PowerSwitch(1, 0);
    printf("power cycle done\n");
}

void DataIn() {
    SetBufAddr(0, 0);
    const int got = GetBuf(ParamWords[0]);
    uint32_t sum = 0;
    for (int i = 0; i < got; ++i) sum += GetByte();
    char text[40];
    snprintf(text, sizeof text, "GOT %d SUM %08X", got, sum);
    SendText(text);
    printf("%s\n", text);
}

void DataOut() {
    SetBufAddr(0, 0);
    for (int i = 0; i < ParamWords[0]; ++i) PutByte(static_cast<uint8_t>(i * 7 + 1));
    PutBuf(ParamWords[0]);
}

// A text longer than a record holds, and a record whose text fills all 40 bytes.
void Texts() {
    SendText("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij");
    MsgRecord full = MakeMsg(kMsgText, 0, "");
    std::memset(full.Text, 'B', sizeof full.Text);
    SendMsg(full);
}

}  // namespace

OpEntry OpTable[] = {
    {"AUTO", nullptr},    {"Power", Power}, {"DataIn", DataIn},
    {"DataOut", DataOut}, {"Texts", Texts}, {"$", nullptr},
};
