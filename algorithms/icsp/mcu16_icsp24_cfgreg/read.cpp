// Read, Verify and BlankCheck: groups of four instructions read by table reads into W0..W5 and
// out through VISI; and the read-back of the configuration registers.
#include <array>

#include "cfgreg.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "target_power_off.h"

using namespace icsp24;

namespace {

constexpr int kGroupBytes = 16;  // four instructions of 4 buffer bytes
constexpr uint32_t kConfigPage = 0xF8;

// The three bytes (bits 7..0, 15..8, 23..16) of each of four instructions.
using Group = std::array<std::array<uint8_t, 3>, 4>;

void TableRead(uint32_t word) {
    IcspSix(word);
    IcspSix(kNop);
    IcspSix(kNop);
}

// The next four instructions at W6.
Group ReadGroup() {
    IcspSix(kClrW7);
    IcspSix(kNop);
    for (uint32_t word :
         {kTblrdlW6ToW7Inc, kTblrdhbW6IncToW7Inc, kTblrdhbPreW6ToW7Inc, kTblrdlW6IncToW7Inc,
          kTblrdlW6ToW7Inc, kTblrdhbW6IncToW7Inc, kTblrdhbPreW6ToW7Inc, kTblrdlW6IncToW7}) {
        TableRead(word);
    }
    std::array<uint16_t, 6> w;
    for (uint32_t n = 0; n < w.size(); ++n) {
        IcspSix(MovToVisi(n));
        IcspSix(kNop);
        w[n] = IcspRegout();
        IcspSix(kNop);
    }
    Trailer();
    // W0..W5: low word 0, upper bytes 1:0, low word 1, low word 2, upper bytes 3:2, low word 3.
    const uint16_t low[4] = {w[0], w[2], w[3], w[5]};
    const uint8_t upper[4] = {static_cast<uint8_t>(w[1]), static_cast<uint8_t>(w[1] >> 8),
                              static_cast<uint8_t>(w[4]), static_cast<uint8_t>(w[4] >> 8)};
    Group g;
    for (int i = 0; i < 4; ++i) {
        g[i] = {static_cast<uint8_t>(low[i]), static_cast<uint8_t>(low[i] >> 8), upper[i]};
    }
    return g;
}

void OpenPart(const PagePart& part) {
    SetBufAddr(part.start, 0);
    DoneBytes = part.start;
    ResetR();
    IcspSix(MovLit(part.page, 0));
    IcspSix(kMovW0Tblpag32);
    IcspSix(MovLit(0, 6));
}

// Compares the three bytes of every instruction of the walk with expected(), which gives the
// four buffer bytes in turn (the pad byte is not compared); the first difference fails with text
// (the walk goes on only during the AUTO blank-check retry).
template <typename Expected>
void CompareWalk(const PageLayout& layout, bool fetch, const char* text, Expected expected) {
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const PagePart& part = layout.parts[i];
        const int end = PartEnd(layout, i);
        OpenPart(part);
        while (DoneBytes < end) {
            if (fetch) GetBuf(part.block);
            for (int n = 0; n < part.block / kGroupBytes; ++n) {
                for (const auto& instruction : ReadGroup()) {
                    for (int b = 0; b < 4; ++b) {
                        const uint8_t want = expected();
                        if (b == 3) continue;  // the pad byte
                        if (instruction[b] != want) {
                            SendText(text);
                            FailExit(DoneBytes, instruction[b], want);
                        }
                    }
                }
            }
            Progress(DoneBytes, CodeEnd + 1);
            DoneBytes += part.block;
        }
    }
}

}  // namespace

void Read() {
    const PageLayout* layout = DataLayout();
    if (layout == nullptr) return;
    IcspOpen();
    for (size_t i = 0; i < layout->parts.size(); ++i) {
        const PagePart& part = layout->parts[i];
        const int end = PartEnd(*layout, i);
        OpenPart(part);
        while (DoneBytes < end) {
            Progress(DoneBytes, CodeEnd + 1);
            for (int n = 0; n < part.block / kGroupBytes; ++n) {
                for (const auto& instruction : ReadGroup()) {
                    PutHalf(instruction[0] | instruction[1] << 8);
                    PutHalf(instruction[2]);
                }
            }
            PutBuf(part.block);
            DoneBytes += part.block;
        }
    }
    ReadConfig();
}

void Verify() {
    const PageLayout* layout = DataLayout();
    if (layout == nullptr) return;
    IcspOpen();
    CompareWalk(*layout, true, "VerifyCodeMemory Error", [] { return GetByte(); });
    TargetPowerOff();
}

void BlankCheck() {
    const PageLayout* layout = DataLayout();
    if (layout == nullptr) return;
    IcspOpen();
    CompareWalk(*layout, false, "BlankCheckCodeMemory Error", [] { return uint8_t{0xFF}; });
    TargetPowerOff();
}

void ReadConfig() {
    ResetR();
    IcspSix(MovLit(kConfigPage, 0));
    IcspSix(kMovW0Tblpag32);
    IcspSix(kClrW6);
    IcspSix(MovLit(kVisi, 7));
    IcspSix(kNop);
    for (int i = 0; i < Variant.configRegisters; ++i) {
        TableRead(kTblrdlW6IncToW7);
        const uint16_t v = IcspRegout();
        ConfigBlock[2 * i] = static_cast<uint8_t>(v >> 8);
        ConfigBlock[2 * i + 1] = static_cast<uint8_t>(v);
    }
    Trailer();
    SendUserBlock();
    TargetPowerOff();
}
