// Read, Verify and BlankCheck through the executive: read commands of 8192 instructions, the
// last one of 12288 of which 3072 are kept; the blank query.
#include <array>

#include "exec.h"
#include "framework/framework.h"
#include "target_power_off.h"

namespace {

constexpr uint16_t kReadCommand = 0x2004;
constexpr uint16_t kReadDone = 0x1200;
constexpr uint8_t kResponseMark = 0xBB;
constexpr int kWordWaitUs = 10;
constexpr int kLastBlockAt = 0x28000;

// A read command: instructions read and the buffer bytes of them that are kept.
struct ReadBlock {
    uint16_t count;
    int keptBytes;
};
constexpr std::array<ReadBlock, 6> kBlocks{{{0x2000, 0x8000},
                                            {0x2000, 0x8000},
                                            {0x2000, 0x8000},
                                            {0x2000, 0x8000},
                                            {0x2000, 0x8000},
                                            {0x3000, 0x3000}}};

// Two instructions as the executive packs them: low word and upper byte of each.
struct Pair {
    uint16_t low0, upper0, low1, upper1;
};

uint16_t DataWord() {
    DelayUs(kWordWaitUs);
    return ExecReceiveWord();
}

Pair NextPair() {
    const uint16_t low0 = DataWord(), uppers = DataWord(), low1 = DataWord();
    return {low0, static_cast<uint16_t>(uppers & 0xFF), low1, static_cast<uint16_t>(uppers >> 8)};
}

void StartRead(uint16_t count, uint32_t address) {
    ExecSendWord(kReadCommand);
    ExecSendWord(count);
    ExecSendWord(static_cast<uint16_t>(address >> 16));
    ExecSendWord(static_cast<uint16_t>(address));
    WaitResponse(kReadDone, kResponseMark);
    DelayUs(10);
    WaitResponse(static_cast<uint16_t>(count * 3 / 2 + 2), static_cast<uint8_t>(address));
}

// Every read command of the image in turn: before(block start offset, kept bytes) ahead of the
// command, pair(buffer offset, pair) for each pair kept, after(kept bytes) once its words are in.
template <typename Before, typename EachPair, typename After>
void WalkImage(Before before, EachPair each, After after) {
    DoneBytes = 0;
    int offset = 0;
    for (const ReadBlock& block : kBlocks) {
        before(offset, block.keptBytes);
        StartRead(block.count, static_cast<uint32_t>(offset) / 2);
        for (int pair = 0; pair < block.count / 2; ++pair) {
            const Pair p = NextPair();
            if (8 * pair < block.keptBytes) each(offset + 8 * pair, p);
        }
        after(block.keptBytes);
        offset += block.keptBytes;
        DoneBytes += block.keptBytes;
        Progress(DoneBytes, kImageBytes);
    }
}

}  // namespace

void Read() {
    EicspOpen();
    WalkImage(
        [](int offset, int) {
            if (offset == 0 || offset == kLastBlockAt) SetBufAddr(offset, 0);
        },
        [](int offset, const Pair& p) {
            PutHalf(p.low0);
            PutHalf(p.upper0);
            PutHalf(p.low1);
            PutHalf(p.upper1);
            // The configuration words also go to the ConfigBlock, high byte first.
            for (int i = 0; i < 2; ++i) {
                const int word = (offset + 4 * i - kConfigWordsAt) / 4;
                if (offset + 4 * i < kConfigWordsAt || word >= 5) continue;
                const uint16_t low = i == 0 ? p.low0 : p.low1;
                ConfigBlock[2 * word] = static_cast<uint8_t>(low >> 8);
                ConfigBlock[2 * word + 1] = static_cast<uint8_t>(low);
            }
        },
        [](int kept) { PutBuf(kept); });
    SendUserBlock();
    TargetPowerOff();
}

void Verify() {
    EicspOpen();
    WalkImage(
        [](int offset, int kept) {
            if (offset == 0 || offset == kLastBlockAt) SetBufAddr(offset, 0);
            GetBuf(kept);
        },
        [](int offset, const Pair& chip) {
            const uint16_t want[4] = {GetHalf(), static_cast<uint16_t>(GetHalf() & 0xFF), GetHalf(),
                                      static_cast<uint16_t>(GetHalf() & 0xFF)};
            const uint16_t got[4] = {chip.low0, chip.upper0, chip.low1, chip.upper1};
            for (int i = 0; i < 4; ++i) {
                uint16_t expected = want[i];
                // Only bits 5, 4, 1 and 0 of the protection word are kept; Program sets
                // bits 1 and 0.
                if (offset + 2 * i == kProtectionWordAt) expected = 0xFFCF | (expected & 0x30);
                if (got[i] != expected) {
                    FailExit(0, static_cast<int16_t>(got[i]), static_cast<int16_t>(expected));
                    return;
                }
            }
        },
        [](int) {});
    TargetPowerOff();
}

void BlankCheck() {
    EicspOpen();
    for (uint16_t word : {0xE005, 0x0000, 0xABF5, 0x0000, 0x0000}) ExecSendWord(word);
    ExecWaitReady();
    const uint8_t answer = static_cast<uint8_t>(ExecReceiveWord());
    if (answer == 0x0F) {
        FailExit(0, 0, 0);
    } else if (answer == 0xF0) {
        LcdHex(84, 0xAA);
    }
    DelayUs(10);
    ExecReceiveWord();
    DelayMs(1);
    TargetPowerOff();
}
