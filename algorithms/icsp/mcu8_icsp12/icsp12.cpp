// mcu8_icsp12: 8-bit microcontrollers with 12-bit program words over ICSP with VPP on MCLR,
// whose address counter stands at the configuration word after power-on; program memory
// (ParamBytes[0] x 256 + 256 words) follows it, then four user ID words. Buffer: word w at offset
// 2w (low byte, bits 11..8); the ConfigBlock holds the user IDs in [0..7] and the configuration
// word in [8..9]. Every power-on sets the supply levels, every power-off takes them to 0.
#include <cstdio>

#include "framework/framework.h"
#include "icsp8_ops.h"
#include "icsp8_wire.h"
#include "icsp_port.h"

namespace {

constexpr int kBlockWords = 256;
constexpr uint16_t kWordMask = 0xFFF;
constexpr int kProgramMs = 1;
constexpr int kEraseMs = 20;
constexpr int kPowerOffMs = 200;

void TargetPowerOn() {
    SetLevel(0, VppLevel);
    SetLevel(1, VccLevel);
    SetLevel(2, Vcc2Level);
    IcspLinesLow();
    PowerSwitch(0, 1);
    PowerSwitch(1, 1);
    DelayMs(20);
    SetFpgaByte4(Fpga4Flag == 1 ? 1 : 0);
    TakeHalfBit();
    LastWord = ParamBytes[0] * 256 + 255;
    SuppliesSet = 1;
    std::printf("\t----  end init  ----\n");
}

void TargetPowerOff() {
    SetLevel(0, 0);
    SetLevel(1, 0);
    SetLevel(2, 0);
    PowerSwitch(0, 0);
    PowerSwitch(1, 0);
    IcspLinesLow();
    SetPin(kPinDirection);
    DelayMs(kPowerOffMs);
}

uint16_t BlockWord(int i) {
    return static_cast<uint16_t>(ConfigBlock[2 * i] | ConfigBlock[2 * i + 1] << 8);
}

// Every program word from word 0 (the counter past the configuration word already), a block of
// 256 at a time: blockStart() before each block, each(word address, value read) for each word.
template <typename BlockStart, typename Each>
void WalkProgram(BlockStart blockStart, Each each) {
    for (int w = 0; w < LastWord + 1; w += kBlockWords) {
        blockStart();
        for (int i = 0; i < kBlockWords; ++i) {
            const uint16_t v = IcspReadWord(kReadProgram);
            IcspCommand(kIncrementAddress);
            each(w + i, v);
        }
        Progress(w + kBlockWords, LastWord + 1);
    }
}

}  // namespace

void Read() {
    TargetPowerOn();
    const uint16_t config = IcspReadWord(kReadProgram);
    ConfigBlock[8] = static_cast<uint8_t>(config);
    ConfigBlock[9] = static_cast<uint8_t>(config >> 8 & 0xF);
    IcspCommand(kIncrementAddress);
    SetBufAddr(0, 0);
    for (int w = 0; w < LastWord + 1; w += kBlockWords) {
        Progress(w, LastWord + 1);
        for (int i = 0; i < kBlockWords; ++i) {
            const uint16_t v = IcspReadWord(kReadProgram);
            IcspCommand(kIncrementAddress);
            PutByte(v & 0xFF);
            PutByte(v >> 8 & 0xF);
        }
        PutBuf(2 * kBlockWords);
    }
    for (int i = 0; i < 4; ++i) {
        if (i > 0) IcspCommand(kIncrementAddress);
        const uint16_t id = IcspReadWord(kReadProgram);
        ConfigBlock[2 * i] = static_cast<uint8_t>(id);
        ConfigBlock[2 * i + 1] = static_cast<uint8_t>(id >> 8 & 0xF);
    }
    SendUserBlock();
    TargetPowerOff();
}

void BlankCheck() {
    TargetPowerOn();
    IcspReadWord(kReadProgram);  // the configuration word
    IcspCommand(kIncrementAddress);
    SetBufAddr(0, 0);
    WalkProgram([] {},
                [](int w, uint16_t v) {
                    if ((v & kWordMask) != kWordMask) FailExit(w, 0, 0);
                });
    TargetPowerOff();
}

// The configuration word in its bits 2..0, then program memory.
void Verify() {
    TargetPowerOn();
    const uint16_t config = IcspReadWord(kReadProgram);
    if (((config | 0xFF8) & kWordMask) != ((BlockWord(4) | 0xFF8) & kWordMask)) {
        SendText("Configword error.");
        FailExit(0, 0, 0);
    }
    IcspCommand(kIncrementAddress);
    SetBufAddr(0, 0);
    WalkProgram([] { GetBuf(2 * kBlockWords); },
                [](int w, uint16_t v) {
                    if ((v ^ GetHalf()) & kWordMask) FailExit(w, 0, 0);
                });
    TargetPowerOff();
}

// Program memory and the user IDs, then on a connection of its own the configuration word in its
// bits 2..0 (the others, code protection among them, left set).
void Program() {
    TargetPowerOn();
    IcspCommand(kIncrementAddress);
    SetBufAddr(0, 0);
    for (int w = 0; w < LastWord + 1; w += kBlockWords) {
        GetBuf(2 * kBlockWords);
        for (int i = 0; i < kBlockWords; ++i) {
            const uint16_t v = GetHalf();
            IcspProgramWord(kLoadProgram, v, kProgramMs);
            const uint16_t got = IcspReadWord(kReadProgram);
            IcspCommand(kIncrementAddress);
            if ((got ^ v) & kWordMask) FailExit(w + i, 0, 0);
        }
        Progress(w + kBlockWords, LastWord + 1);
    }
    for (int i = 0; i < 4; ++i) {
        if (i > 0) IcspCommand(kIncrementAddress);
        IcspProgramWord(kLoadProgram, BlockWord(i), kProgramMs);
        if ((IcspReadWord(kReadProgram) ^ BlockWord(i)) & kWordMask) FailExit(0, 0, 0);
    }
    TargetPowerOff();
    TargetPowerOn();
    IcspProgramWord(kLoadProgram, BlockWord(4) | 0xFF8, kProgramMs);
    TargetPowerOff();
}

// From the first user ID word the bulk erase takes program memory, the IDs and the configuration
// word.
void Erase() {
    std::printf("---- Erase      Start ----\n");
    TargetPowerOn();
    IcspCommand(kIncrementAddress);
    for (int i = 0; i < LastWord + 1; ++i) IcspCommand(kIncrementAddress);
    IcspCommand(kBulkEraseProgram);
    DelayMs(kEraseMs);
    TargetPowerOff();
    std::printf("---- Erase      End   ----\n");
}

// The configuration word in its bits 3..0 from the ConfigBlock: bit 3 clear protects the code.
void Protect() {
    TargetPowerOn();
    const uint16_t v = (BlockWord(4) & kWordMask) | 0xFF0;
    IcspProgramWord(kLoadProgram, v, kProgramMs);
    if (((IcspReadWord(kReadProgram) & kWordMask) | 0xFF0) != v) FailExit(0, 0, 0);
    TargetPowerOff();
}
