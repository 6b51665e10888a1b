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

constexpr uint32_t kConfigPage = 0xF8;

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
                for (const auto& instruction : ReadGroup(MovToVisi(0))) {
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
                for (const auto& instruction : ReadGroup(MovToVisi(0))) {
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
        IcspSix(kTblrdlW6IncToW7);
        IcspSix(kNop);
        IcspSix(kNop);
        const uint16_t v = IcspRegout();
        ConfigBlock[2 * i] = static_cast<uint8_t>(v >> 8);
        ConfigBlock[2 * i + 1] = static_cast<uint8_t>(v);
    }
    Trailer();
    SendUserBlock();
    TargetPowerOff();
}
