// Program (rows of 64 instructions, then the configuration registers on a connection of their
// own) and Security (configuration registers 0 and 1).
#include <array>

#include "cfgreg.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "target_power_off.h"

using namespace icsp24;

namespace {

constexpr int kPollFailRead = 5000;
constexpr int kRowBytes = 256;  // 64 instructions of 4 buffer bytes
constexpr uint32_t kRowAddresses = 0x80;
constexpr uint32_t kConfigPage = 0xF8;
constexpr uint32_t kTblwtlW0ToW7Inc = 0xBB1B80;  // TBLWTL W0, [W7++]

void StartWrite() {
    IcspSix(kBsetWr);
    for (int i = 0; i < 4; ++i) IcspSix(kNop);
}

void WriteRow(const PagePart& part, uint32_t address) {
    IcspSix(MovLit(part.page, 0));
    IcspSix(kMovW0Tblpag32);
    IcspSix(MovLit(address, 7));
    for (int group = 0; group < 16; ++group) {
        uint16_t h[8];
        for (uint16_t& half : h) half = GetHalf();
        WriteLatchGroup(h);
    }
    StartWrite();
    PollC("Program Error.", part.pollDelayMs);
    Trailer();
}

void ProgramPart(const PageLayout& layout, size_t i) {
    const PagePart& part = layout.parts[i];
    const int end = PartEnd(layout, i);
    SetBufAddr(part.start, 0);
    DoneBytes = part.start;
    if (part.startR2) {
        ResetR2();
    } else {
        ResetR();
    }
    IcspSix(MovLit(kNvmRow, 10));
    IcspSix(kMovW10Nvmcon);
    uint32_t address = 0;
    while (DoneBytes < end) {
        GetBuf(part.block);
        for (int row = 0; row < part.block / kRowBytes; ++row) {
            WriteRow(part, address);
            address += kRowAddresses;
        }
        Progress(DoneBytes, CodeEnd + 1);
        DoneBytes += part.block;
    }
}

// The registers' write stream on an open connection: value i into register i.
void WriteRegisters(const uint16_t* values, int count, const char* text) {
    ResetR();
    IcspSix(MovLit(0, 7));
    IcspSix(MovLit(kNvmConfig, 10));
    IcspSix(kMovW10Nvmcon);
    IcspSix(MovLit(kConfigPage, 0));
    IcspSix(kMovW0Tblpag32);
    for (int i = 0; i < count; ++i) {
        IcspSix(MovLit(values[i], 0));
        IcspSix(kTblwtlW0ToW7Inc);
        IcspSix(kNop);
        IcspSix(kNop);
        StartWrite();
        PollC(text);
        Trailer();
    }
}

uint16_t BlockWord(int i) {
    return static_cast<uint16_t>(ConfigBlock[2 * i] << 8 | ConfigBlock[2 * i + 1]);
}

}  // namespace

void PollC(const char* text, int delayMs) {
    PollWr(kPollFailRead, text, [delayMs] {
        if (delayMs > 0) DelayMs(delayMs);
        IcspSix(kMovNvmconW0);
        IcspSix(MovToVisi(0));
        IcspSix(kNop);
        return IcspRegout();
    });
}

void Program() {
    const PageLayout* layout = DataLayout();
    if (layout == nullptr) return;
    IcspOpen();
    for (size_t i = 0; i < layout->parts.size(); ++i) ProgramPart(*layout, i);
    TargetPowerOff();
    WriteConfig();
}

void WriteConfig() {
    // Registers 0 to 2 (the code-protection ones) stay unprotected here; Security sets them.
    std::array<uint16_t, 12> values;
    for (int i = 0; i < 12; ++i) values[i] = i < 3 ? 0xFFFF : BlockWord(i);
    IcspOpen();
    WriteRegisters(values.data(), 12, "Write Configword error.");
    TargetPowerOff();
}

void Security() {
    const uint16_t values[2] = {
        BlockWord(0), Variant.securityRegister1FromBlock ? BlockWord(1) : uint16_t{0xFFFF}};
    IcspOpen();
    WriteRegisters(values, 2, "Security Error.");
    TargetPowerOff();
}
