// The CPU subset as SIX feeds it: decoding by instruction fields, the W file at data address 0,
// table reads and writes in their addressing modes, and the cycles a table access owes.
#include <gtest/gtest.h>

#include <vector>

#include "icsp_host.h"

namespace icsptest {
namespace {

constexpr uint32_t kMovNvmconW0 = 0x803B00, kMovW0Tblpag = 0x880190;

TEST(Cpu, MovesClrBsetAndGotoByTheirFields) {
    Core c;
    c.Run({MovLit(0xBEEF, 9), MovLit(0x4001, 10), 0x883B0A /* MOV W10, NVMCON */, kMovNvmconW0,
           MovToVisi(9), MovLit(0x1111, 6), 0xEB0300 /* CLR W6 */, kGoto200,
           MovLit(0x2222, 5) /* GOTO's second word, not executed */});
    EXPECT_EQ(c.cpu.W(9), 0xBEEF);
    EXPECT_EQ(c.cpu.W(0), 0x4001) << "NVMCON read back";
    EXPECT_EQ(c.cpu.Visi(), 0xBEEF);
    EXPECT_EQ(c.cpu.W(6), 0);
    EXPECT_EQ(c.cpu.W(5), 0);
    c.Run({0xA8E761 /* BSET NVMCON, #15 */, kMovNvmconW0});
    EXPECT_EQ(c.cpu.W(0), 0xC001) << "WR set: the row write runs";
    EXPECT_EQ(c.stats.rowWrites, 1u);
    EXPECT_TRUE(c.reports.empty()) << c.reports.front();
}

// Four instructions read into W0..W5 as the configuration-register family's read stream does
// (the two upper bytes of a pair share a register), and the same through VISI a pair at a time.
TEST(Cpu, TableReadsInEveryAddressingModeTheStreamsUse) {
    Core c;
    const uint32_t words[4] = {0xABCDEF, 0x123456, 0x789ABC, 0x0F1E2D};
    Store store(c.store, c.chipPreset);
    for (uint32_t i = 0; i < 4; ++i) store.SetWord(i, words[i]);
    c.Run({MovLit(0, 0), kMovW0Tblpag, MovLit(0, 6), 0xEB0380 /* CLR W7 */, kNop});
    for (uint32_t w :
         {0xBA1B96u, 0xBADBB6u, 0xBADBD6u, 0xBA1BB6u, 0xBA1B96u, 0xBADBB6u, 0xBADBD6u, 0xBA0BB6u}) {
        c.Run({w, kNop, kNop});
    }
    EXPECT_EQ(c.cpu.W(0), 0xCDEF);
    EXPECT_EQ(c.cpu.W(1), 0x12AB);
    EXPECT_EQ(c.cpu.W(2), 0x3456);
    EXPECT_EQ(c.cpu.W(3), 0x9ABC);
    EXPECT_EQ(c.cpu.W(4), 0x0F78);
    EXPECT_EQ(c.cpu.W(5), 0x1E2D);
    EXPECT_EQ(c.cpu.W(6), 8);
    // TBLRDH.B [W6++], [W7++] then TBLRDH.B [++W6], [W7--] with W7 at VISI.
    c.Run({MovLit(0, 6), MovLit(0x784, 7), kNop, 0xBADBB6, kNop, kNop, 0xBAD3D6, kNop, kNop});
    EXPECT_EQ(c.cpu.Visi(), 0x12AB);
    EXPECT_EQ(c.cpu.W(7), 0x784);
    EXPECT_TRUE(c.reports.empty()) << c.reports.front();
}

TEST(Cpu, TableWritesFillTheLatchesARowWriteAnds) {
    Core c;
    Store store(c.store, c.chipPreset);
    store.SetWord(1, 0xF0F0F0);
    // W0..W5 packed as Program packs four instructions, then the eight table writes.
    c.Run({MovLit(0, 0), kMovW0Tblpag, MovLit(0, 7), MovLit(0x1111, 0), MovLit(0x4433, 1),
           MovLit(0x5555, 2), MovLit(0x6666, 3), MovLit(0x8877, 4), MovLit(0x9999, 5), 0xEB0300,
           kNop});
    for (uint32_t w :
         {0xBB0BB6u, 0xBBDBB6u, 0xBBEBB6u, 0xBB1BB6u, 0xBB0BB6u, 0xBBDBB6u, 0xBBEBB6u, 0xBB1BB6u}) {
        c.Run({w, kNop, kNop});
    }
    c.Run({MovLit(0x4001, 10), 0x883B0A, 0xA8E761});
    EXPECT_EQ(store.Word(0), 0x331111u);
    EXPECT_EQ(store.Word(1), 0x445555u & 0xF0F0F0u) << "programming only clears bits";
    EXPECT_EQ(store.Word(2), 0x776666u);
    EXPECT_EQ(store.Word(3), 0x889999u);
    EXPECT_EQ(store.Word(4), 0xFFFFFFu) << "unwritten latches stay erased";
    EXPECT_TRUE(c.reports.empty()) << c.reports.front();
}

// What the chips do not take: each stream breaks one rule and is reported.
struct Refusal {
    const char* what;
    std::vector<uint32_t> words;
    const char* report;
};
const Refusal kRefusals[] = {
    {"an instruction outside the subset", {0x400000}, "unknown instruction 0x400000"},
    {"a table read without its second cycle",
     {MovLit(0x784, 7), kNop, 0xBA0BB6, MovLit(1, 0)},
     "SIX 0x200010 while the instruction before still executes"},
    {"a stalled table read with one NOP",
     {MovLit(0x784, 7), MovLit(0, 6), 0xBA0B96, kNop, MovLit(1, 0)},
     "SIX 0x200010 while the instruction before still executes"},
    {"a word table read at an odd address",
     {MovLit(0x784, 7), MovLit(1, 6), kNop, 0xBA0B96},
     "word table read at odd address 0x0001"},
    {"a table read into a data address with nothing there",
     {MovLit(0x800, 1), MovLit(0, 6), kNop, 0xBA0896 /* TBLRDL [W6], [W1] */, kNop},
     "write of data address 0x0800, nothing is there"},
    {"a file register with nothing there",
     {0x884000 /* MOV W0, 0x800 */},
     "write of data address 0x0800, nothing is there"},
    {"TBLPAG at the other family's address",
     {0x8802A0 /* MOV W0, 0x54 */},
     "write of data address 0x0054, nothing is there"},
    {"an NVMCON value naming no operation",
     {MovLit(0x4002, 0), 0x883B00, 0xA8E761},
     "NVMCON 0x004002 names no operation of the chip"},
};

TEST(Cpu, BreachesAreReported) {
    for (const Refusal& r : kRefusals) {
        Core c;
        for (uint32_t w : r.words) c.Run({w});
        ASSERT_EQ(c.reports.size(), 1u) << r.what;
        EXPECT_EQ(c.reports[0], r.report) << r.what;
        EXPECT_EQ(c.stats.violations, 1u) << r.what;
    }
}

TEST(Cpu, StalledTableReadWithTwoNopsIsFine) {
    Core c;
    c.Run({MovLit(0x784, 7), MovLit(0, 6), 0xBA0B96, kNop, kNop, MovLit(1, 0)});
    EXPECT_TRUE(c.reports.empty()) << c.reports.front();
    EXPECT_EQ(c.cpu.Visi(), 0xFFFF);
}

}  // namespace
}  // namespace icsptest
