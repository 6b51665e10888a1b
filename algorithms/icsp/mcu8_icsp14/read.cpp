// Read, Verify and BlankCheck of program memory and the EEPROM, and the read of the
// configuration area.
#include "framework/framework.h"
#include "icsp14.h"
#include "icsp8_ops.h"
#include "icsp8_wire.h"

namespace {

constexpr int kBlockWords = 256;
constexpr uint16_t kWordMask = 0x3FFF;

int ProgressTotal() {
    return LastWord + 257;
}

// Every program word from word 0: each(word address, value read).
template <typename Each>
void WalkProgram(Each each) {
    for (int w = 0; w < LastWord + 1; ++w) {
        const uint16_t v = IcspReadWord(kReadProgram);
        IcspCommand(kIncrementAddress);
        each(w, v);
        if ((w + 1) % kBlockWords == 0) Progress(w + 1, ProgressTotal());
    }
}

// The 256 EEPROM locations from the counter's low byte 0: each(location, value read).
template <typename Each>
void WalkEeprom(Each each) {
    for (int i = 0; i < kEepromBytes; ++i) {
        const uint16_t v = IcspReadWord(kReadData);
        IcspCommand(kIncrementAddress);
        each(kEepromFirst + i, static_cast<uint8_t>(v));
    }
    Progress(kEepromFirst + kEepromBytes, ProgressTotal());
}

}  // namespace

void Read() {
    RequireSize();
    TargetPowerOn();
    SetBufAddr(0, 0);
    for (int w = 0; w < LastWord + 1; w += kBlockWords) {
        Progress(w, ProgressTotal());
        for (int i = 0; i < kBlockWords; ++i) {
            const uint16_t v = IcspReadWord(kReadProgram);
            IcspCommand(kIncrementAddress);
            PutByte(v & 0xFF);
            PutByte(v >> 8 & 0x3F);
        }
        PutBuf(2 * kBlockWords);
    }
    SetBufAddr(kEepromAt, 0);
    Progress(kEepromFirst, ProgressTotal());
    for (int i = 0; i < kEepromBytes; ++i) {
        const uint16_t v = IcspReadWord(kReadData);
        IcspCommand(kIncrementAddress);
        PutByte(v & 0xFF);
        PutByte(0);
    }
    PutBuf(2 * kEepromBytes);
    ReadConfigArea();
    SendUserBlock();
}

void ReadConfigArea() {
    TargetPowerOn();
    LoadConfiguration();
    const auto take = [](int i) {
        const uint16_t v = IcspReadWord(kReadProgram);
        ConfigBlock[2 * i] = static_cast<uint8_t>(v);
        ConfigBlock[2 * i + 1] = static_cast<uint8_t>(v >> 8 & 0x3F);
    };
    for (int i = 0; i < 4; ++i) {
        take(i);
        IcspCommand(kIncrementAddress);
    }
    for (int i = 0; i < 3; ++i) IcspCommand(kIncrementAddress);  // to 0x2007
    take(4);
    IcspCommand(kIncrementAddress);
    take(5);
}

void Verify() {
    RequireSize();
    TargetPowerOn();
    SetBufAddr(0, 0);
    GetBuf(2 * LastWord + 2);
    WalkProgram([](int w, uint16_t v) {
        const uint16_t want = GetHalf();
        if ((v ^ want) & kWordMask) {
            SendText("VerifyFLASH Error");
            FailExit(w, static_cast<int16_t>(v), static_cast<int16_t>(want));
        }
    });
    SetBufAddr(kEepromAt, 0);
    GetBuf(2 * kEepromBytes);
    WalkEeprom([](int at, uint8_t v) {
        const uint8_t want = GetByte();
        GetByte();
        if (v != want) {
            SendText("VerifyEEPROM Error");
            FailExit(at, v, want);
        }
    });
    PowerOff();
}

void BlankCheck() {
    RequireSize();
    TargetPowerOn();
    WalkProgram([](int w, uint16_t v) {
        if ((v & kWordMask) == kWordMask) return;
        SendText("BlankFLASH Error");
        FailExit(w, static_cast<int16_t>(v), static_cast<int16_t>(kWordMask));
    });
    WalkEeprom([](int at, uint8_t v) {
        if (v == 0xFF) return;
        SendText("BlankEEPROM Error");
        FailExit(at, v, 0xFF);
    });
    PowerOff();
}
