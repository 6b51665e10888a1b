// Read, Verify and BlankCheck: groups of four instructions by table reads through VISI, table
// page by table page; and the read-back of the configuration words.
#include <array>

#include "framework/framework.h"
#include "icsp24_ops.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "keyed.h"
#include "plain.h"
#include "target_power_off.h"

using namespace icsp24;
using namespace keyed;

namespace {

constexpr int kBlock = 0x200;
constexpr int kPageBytes = 0x20000;               // one table page of 0x10000 addresses
constexpr uint32_t kTblrdlbW6ToW7Inc = 0xBA5B96;  // TBLRDL.B [W6], [W7++]
constexpr uint32_t kExecutiveTail = 0x800FF8;

bool InConfigArea(int at) {
    return at >= ConfigAreaAt();
}

// Every group of program memory from buffer 0, block by block: blockStart() before each block,
// each(group, its buffer offset) for each group, blockEnd() after. W6 walks a table page; each
// page starts with TBLPAG := page and W6 := 0.
template <typename BlockStart, typename EachGroup, typename BlockEnd>
void WalkGroups(BlockStart blockStart, EachGroup each, BlockEnd blockEnd) {
    DoneBytes = 0;
    ResetR3();
    while (DoneBytes <= CodeEnd) {
        if (DoneBytes % kPageBytes == 0) {
            IcspSix(MovLit(static_cast<uint32_t>(DoneBytes / kPageBytes), 0));
            IcspSix(kMovW0Tblpag54);
            IcspSix(MovLit(0, 6));
        }
        blockStart();
        for (int group = 0; group < kBlock / kGroupBytes; ++group) {
            each(ReadGroup(kMovW0Visi), DoneBytes + kGroupBytes * group);
        }
        blockEnd();
        DoneBytes += kBlock;
    }
}

// The word at program address p into VISI's low byte (byte) or whole, through W0.
uint16_t TableRead(uint32_t p, uint32_t tableRead) {
    IcspSix(MovLit(p >> 16, 0));
    IcspSix(kMovW0Tblpag54);
    IcspSix(MovLit(p, 6));
    IcspSix(kClrW7);
    IcspSix(kNop);
    IcspSix(tableRead);
    for (int i = 0; i < 5; ++i) IcspSix(kNop);
    IcspSix(kMovW0Visi);
    IcspSix(kNop);
    const uint16_t v = IcspRegout();
    ResetR3();
    return v;
}

}  // namespace

void Read() {
    RequireListedSize();
    IcspOpen();
    SetBufAddr(0, 0);
    WalkGroups([] { Progress(DoneBytes, CodeEnd); },
               [](const InstructionGroup& g, int at) {
                   // The configuration area goes to the PC in the ConfigBlock, not the buffer.
                   for (const auto& instruction : g) {
                       for (uint8_t b : instruction) PutByte(InConfigArea(at) ? 0xFF : b);
                       PutByte(0);
                   }
               },
               [] { PutBuf(kBlock); });
    ReadConfig();
}

void Verify() {
    RequireListedSize();
    IcspOpen();
    SetBufAddr(0, 0);
    WalkGroups([] { GetBuf(kBlock); },
               [](const InstructionGroup& g, int at) {
                   for (size_t i = 0; i < g.size(); ++i) {
                       for (size_t b = 0; b < 4; ++b) {
                           const uint8_t want = GetByte();
                           if (b == 3) continue;  // the pad byte
                           // Bits 1 and 0 of the protection word are set by Program.
                           const uint8_t mask = InConfigArea(at) && i == 1 && b == 0 ? 0xFC : 0xFF;
                           if ((g[i][b] ^ want) & mask) {
                               SendText("VerifyCodeMemory Error");
                               FailExit(DoneBytes, g[i][b], want);
                           }
                       }
                   }
               },
               [] { Progress(DoneBytes, CodeEnd); });
    TargetPowerOff();
}

void BlankCheck() {
    RequireListedSize();
    IcspOpen();
    SetBufAddr(0, 0);
    WalkGroups([] {},
               [](const InstructionGroup& g, int at) {
                   if (InConfigArea(at)) return;
                   for (const auto& instruction : g) {
                       for (uint8_t b : instruction) {
                           if (b == 0xFF) continue;
                           SendText("BlankCheckCodeMemory Error");
                           FailExit(DoneBytes, b, 0xFF);
                       }
                   }
               },
               [] { Progress(DoneBytes, CodeEnd); });
    TargetPowerOff();
}

void ReadConfig() {
    ResetR3();
    uint32_t p = static_cast<uint32_t>(ConfigAreaAt()) / 2;
    for (int i = 0; i < 6; ++i, p += 2) {
        ConfigBlock[2 * i] = 0xFF;
        ConfigBlock[2 * i + 1] = static_cast<uint8_t>(TableRead(p, kTblrdlbW6ToW7Inc));
    }
    p = kExecutiveTail;
    for (int i = 6; i < 10; ++i, p += 2) {
        const uint16_t v = TableRead(p, kTblrdlW6IncToW7Inc);
        ConfigBlock[2 * i] = static_cast<uint8_t>(v >> 8);
        ConfigBlock[2 * i + 1] = static_cast<uint8_t>(v);
    }
    SendUserBlock();
    TargetPowerOff();
}
