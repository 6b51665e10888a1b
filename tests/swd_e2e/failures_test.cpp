// Failures of the Cortex-M flash programs as the control program finds them: exit status 1, the
// FailInfo line, the text sent first, and the chip left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "swd_board.h"

namespace {

constexpr int64_t kStart = 0x1000, kLength = 0x2000;

Bytes Pattern(uint32_t at, size_t count) {
    return PatternData(0, at, static_cast<int>(count));
}

struct FailCase {
    const char* what;
    const SwdProgram& program;
    const char* board;  // extra board description lines
    int op;
    std::function<void(const SwdBoard&, ParamBlock&)> setup;
    const char* failInfo;
    const char* text;  // record 139 sent before the failure, or nullptr
};

void ProgramPattern(const SwdBoard& b, ParamBlock&) {
    b.SetFlash(kStart, Pattern(kStart, kLength));
}

const FailCase kCases[] = {
    {"wrong ID", DualBank(), "", kOpReadId,
     [](const SwdBoard&, ParamBlock& p) { p.IdDevice = 0x413; }, "1:000000-00BA-0477\n", nullptr},
    {"verify mismatch", DualBank(), "", kOpVerify,
     [](const SwdBoard& b, ParamBlock& p) {
         ProgramPattern(b, p);
         b.SetFlash(kStart + 0x1804, {0x34, 0x12, 0x00, 0x00});
     },
     // offset of the word, the word read (low 16 bits) and the expected one
     "4:002804-1234-%04X\n", nullptr},
    {"blank check on a programmed chip", DualBank(), "", kOpBlankCk,
     [](const SwdBoard& b, ParamBlock&) {
         b.SetFlash(kStart + 0x1FFC, {0, 0, 0, 0});
     },
     "5:002000-0000-FFFFFFFF\n", nullptr},
    {"no target", DualBank(), "target = none\n", kOpReadId, nullptr, "1:000002-0007-00AA\n",
     nullptr},
    {"target unpowered", SingleBank(), "", kOpProgram,
     [](const SwdBoard&, ParamBlock& p) { p.VccLevel = 0; }, "2:000002-0007-00AA\n", nullptr},
    {"constant WAIT", DualBank(), "target.fault = wait\n", kOpProgram, nullptr,
     "2:000003-0002-00BB\n", nullptr},
    {"power-up refused", DualBank(), "target.fault = no-powerup\n", kOpRead, nullptr,
     "3:000000-0000-0000\n", "POWER UP Error"},
    {"halt refused", SingleBank(), "target.fault = no-halt\n", kOpVerify, nullptr,
     "4:000001-0001-0001\n", "Debug Halt Error"},
    // Level 1: the flash answers the debugger's accesses with bus errors, the AP with FAULT.
    {"Read of a read-protected chip", DualBank(), "", kOpRead,
     [](const SwdBoard& b, ParamBlock&) { b.SetOptions({.rdp = 0x55}); }, "3:000003-0004-00BB\n",
     nullptr},
    {"Program of a read-protected chip", SingleBank(), "", kOpProgram,
     [](const SwdBoard& b, ParamBlock&) { b.SetOptions({.rdp = 0x00}); }, "2:000004-0004-00BB\n",
     nullptr},
    {"strict: CTRL/STAT 0xF0000040", SingleBankStrict(), "target.fault = stale-readok\n",
     kOpProgram, nullptr, "2:000000-0040-0000\n", "POWER UP Error"},
};

TEST(Failures, FailInfoLinesAndTexts) {
    for (const FailCase& c : kCases) {
        SwdBoard board(c.program, c.board);
        ParamBlock p = SwdParam(kStart, kLength);
        if (c.setup) c.setup(board, p);
        board.Box().WriteParam(p);
        const Bytes before = board.Flash(0, 0x4000);
        const ProbeResult r = board.Run(std::to_string(c.op));
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
        char line[64];
        // The verify case expects the buffer word at its offset.
        const Bytes want = Pattern(kStart + 0x1804, 4);
        std::snprintf(line, sizeof line, c.failInfo, int(int16_t(want[0] | want[1] << 8)));
        EXPECT_EQ(board.FailInfo(), line) << c.what;
        const bool texted =
            std::find(r.records.begin(), r.records.end(),
                      std::string("139/0/") + (c.text ? c.text : "")) != r.records.end();
        EXPECT_EQ(texted, c.text != nullptr) << c.what;
        EXPECT_TRUE(r.records.empty() || r.records.back().rfind("128/", 0) != 0)
            << c.what << ": the operation was reported as ended";
        EXPECT_EQ(board.Flash(0, 0x4000), before) << c.what << ": the chip changed";
        EXPECT_EQ(board.Contentions(), 0u) << c.what;
    }
}

// A target that answers every AP access with WAIT: the transfer gives up after exactly 10000
// answers of 13 clocks each (request, turnaround, acknowledge, turnaround back), after the
// line start (4 x 128 clocks and the 16-bit switch) and the six full DP transfers of the
// connect before the first AP read.
TEST(Failures, ConstantWaitUsesTheWholeRetryBudget) {
    SwdBoard board(DualBank(), "target.fault = wait\n");
    board.Box().WriteParam(SwdParam(kStart, kLength));
    EXPECT_EQ(board.Run(std::to_string(kOpBlankCk)).status, 1);
    EXPECT_EQ(board.FailInfo(), "5:000003-0002-00BB\n");
    EXPECT_EQ(board.ClockEdges(), 4 * 128 + 16 + 6 * 46 + 10000 * 13);
}

// A wrong ID shows both fields on the LCD: maker at position 64, device's low byte at 68.
TEST(Failures, WrongIdOnTheLcd) {
    SwdBoard board(SingleBankStrict());
    ParamBlock p = SwdParam(0, 0x1000);
    p.IdMaker = 0x20;
    board.Box().WriteParam(p);
    EXPECT_EQ(board.Run("1").status, 1);
    EXPECT_EQ(board.FailInfo(), "1:000000-00BA-0477\n");
    EXPECT_EQ(pcpeer::Peer(board.Box().Root()).LcdLines()[1].substr(0, 6), "BA  77");
}

// The strict variant refuses what the plain single-bank program accepts.
TEST(Failures, OnlyTheStrictVariantRefusesAFurtherStatusBit) {
    for (const SwdProgram* program : {&SingleBank(), &SingleBankStrict()}) {
        SwdBoard board(*program, "target.fault = stale-readok\n");
        board.Box().WriteParam(SwdParam(0, 0x1000));
        const ProbeResult r = board.Run(std::to_string(kOpProgram));
        const bool strict = program == &SingleBankStrict();
        EXPECT_EQ(r.status, strict ? 1 : 5) << program->name << "\n" << board.FailInfo();
        EXPECT_EQ(board.Flash(0, 0x1000) == PatternData(0, 0, 0x1000), !strict) << program->name;
    }
}

}  // namespace
