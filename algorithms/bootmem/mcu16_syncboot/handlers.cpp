// The six handlers: the page walk over both ranges, the block erase and the lock bits.
#include <array>

#include "framework/framework.h"
#include "program.h"

namespace {

constexpr uint8_t kPageProgram = 0x41, kPageRead = 0xFF, kLockProgram = 0x77;
constexpr uint8_t kLockStatus = 0x71, kLockDisable = 0x75, kBlockErase = 0x20, kConfirm = 0xD0;
constexpr uint8_t kSrdReady = 0x80, kSrdMask = 0xD0;

struct Range {
    uint32_t start, end;
};

std::array<Range, 2> Ranges() {
    return {{{kRange1Start, kRange1End}, {Range2Start, static_cast<uint32_t>(AreaLength[0])}}};
}

void RangeProgress(uint32_t address) {
    Progress(static_cast<int>(address), static_cast<int>(AreaLength[0]));
}

// Pairs of pages with the interrupts masked for each pair; page(address) is false when the
// walk is to stop. Progress after each pair that does not end the range, or before each pair.
template <typename Page>
bool Walk(const Range& range, bool progressBefore, Page page) {
    for (uint32_t pair = range.start; pair != range.end; pair += 2 * kPage) {
        if (progressBefore) RangeProgress(pair);
        MaskTargetInterrupts();
        const bool ok = page(pair) && page(pair + kPage);
        UnmaskTargetInterrupts();
        if (!ok || WireFailed) return false;
        if (!progressBefore && pair + 2 * kPage != range.end) RangeProgress(pair + 2 * kPage);
    }
    return true;
}

bool ProgramPage(uint32_t page) {
    WriteByte(kPageProgram);
    WriteAddress(page);
    for (uint32_t i = 0; i < kPage; ++i) WriteByte(GetByte());
    for (int attempt = 1; attempt <= 5000; ++attempt) {
        const uint8_t srd = ReadStatus();
        if ((srd & kSrdMask) == kSrdReady) return true;
        if (attempt == 4500) {
            FailExit(4500, srd, kSrdReady);
            return false;
        }
    }
    return false;
}

// Calls use(address, byte) for each byte of the page; false stops the walk.
template <typename Use>
bool ReadPage(uint32_t page, Use use) {
    WriteByte(kPageRead);
    WriteAddress(page);
    for (uint32_t i = 0; i < kPage; ++i) {
        if (!use(page + i, ReadByte())) return false;
    }
    return true;
}

// Polls the status every 5 ms until it reads done, failing with (limit, b, c) at the limit.
bool PollDone(int tries, int limit, uint8_t mask, uint8_t want, int16_t failB, int16_t failC,
              bool srdAsB) {
    for (int attempt = 1; attempt <= tries; ++attempt) {
        DelayMs(5);
        const uint8_t srd = ReadStatus();
        if ((srd & mask) == want) return true;
        if (attempt == limit) {
            FailExit(limit, srdAsB ? srd : failB, failC);
            return false;
        }
    }
    return false;
}

}  // namespace

void Fetch(uint32_t address, uint32_t bytes) {
    SetBufAddr(address, 0);
    GetBufWhole(bytes);
}

void ReadID() {
    IdCodeCheck();
}

void Program() {
    if (!IdCodeCheck()) return;
    for (const Range& range : Ranges()) {
        Fetch(range.start, range.end - range.start);
        if (!Walk(range, false, ProgramPage)) return;
    }
    for (int i = 0; i < BlockCount; ++i) {
        if (ConfigBlock[2 * i] != kLocked) continue;
        WriteByte(kLockProgram);
        WriteBlock(kBlockTable[i]);
        WriteByte(kConfirm);
        DelayMs(50);
        if (!PollDone(3000, 2000, kSrdMask, kSrdReady, 0, kSrdMask, true)) return;
    }
    TargetPowerOff();
}

void Read() {
    if (!IdCodeCheck()) return;
    for (const Range& range : Ranges()) {
        SetBufAddr(range.start, 0);
        Walk(range, true, [](uint32_t page) {
            return ReadPage(page, [](uint32_t, uint8_t b) {
                PutByte(b);
                return true;
            });
        });
        PutBuf(static_cast<int>(range.end - range.start));
    }
    for (int i = 0; i < BlockCount; ++i) {
        WriteByte(kLockStatus);
        WriteBlock(kBlockTable[i]);
        DelayUs(5);
        const uint8_t status = ReadByte();
        ConfigBlock[2 * i] = static_cast<uint8_t>((status >> 6 & 1) | kLocked);
    }
    SendUserBlock();
    TargetPowerOff();
}

void Verify() {
    if (!IdCodeCheck()) return;
    for (const Range& range : Ranges()) {
        Fetch(range.start, range.end - range.start);
        const bool same = Walk(range, false, [](uint32_t page) {
            return ReadPage(page, [](uint32_t address, uint8_t read) {
                const uint8_t expected = GetByte();
                if (read == expected) return true;
                FailExit(static_cast<int32_t>(address), read, expected);
                return false;
            });
        });
        if (!same) return;
    }
    TargetPowerOff();
}

void BlankCheck() {
    if (!IdCodeCheck()) return;
    for (const Range& range : Ranges()) {
        const bool blank = Walk(range, false, [](uint32_t page) {
            return ReadPage(page, [](uint32_t address, uint8_t read) {
                if (read == 0xFF) return true;
                FailExit(static_cast<int32_t>(address), read, 0xFF);
                return false;
            });
        });
        if (!blank) break;
    }
    TargetPowerOff();
}

void Erase() {
    if (!IdCodeCheck()) return;
    for (int i = 0; i < BlockCount; ++i) {
        WriteByte(kLockDisable);
        WriteByte(kBlockErase);
        WriteBlock(kBlockTable[i]);
        WriteByte(kConfirm);
        DelayMs(50);
        if (!PollDone(5000, 4500, kSrdReady, kSrdReady, 2, 2, false)) return;
    }
    TargetPowerOff();
}
