// The Cortex-M flash layer and the engine's hooks as another controller's program uses them:
// the handlers run the program's own power-on, connect and power-off, the retry budget is the
// program's, the walks take the block size and blank value of the area, and a poll's failure
// carries the value read where the program's triple asks for it.
#include <gtest/gtest.h>

#include <algorithm>

#include "swd_board.h"

namespace {

const SwdProgram kLayerProbe{"cortexm_layer_probe", LAYER_PROBE_PATH, "m4-dual-2m", 2u << 20, true};
constexpr int kOpBlankCheck = 1, kOpPoll = 2, kOpCutWord = 3;

// The texts the program sent, in order.
std::vector<std::string> Texts(const ProbeResult& r) {
    std::vector<std::string> texts;
    for (const std::string& record : r.records)
        if (record.rfind("139/0/", 0) == 0) texts.push_back(record.substr(6));
    return texts;
}

TEST(CortexmLayer, BlankCheckAgainstAreaBlankValue) {
    const struct {
        const char* what;
        Bytes written;  // at offset 0xA04 of a zeroed area
        int status;
        const char* failInfo;
        std::vector<std::string> texts;
    } cases[] = {
        {"blank", {0, 0, 0, 0}, 5, "", {"own power-on", "own connect", "own power-off"}},
        // The offset of the 1 KiB block, the word read and the blank value.
        {"written", {0x34, 0x12, 0, 0}, 1, "1:000800-1234-0000\n", {"own power-on", "own connect"}},
    };
    for (const auto& c : cases) {
        SwdBoard board(kLayerProbe);
        board.SetFlash(0, Bytes(0x2000, 0x00));
        board.SetFlash(0xA04, c.written);
        board.Box().WriteParam(SwdParam(0, 0x2000));
        const ProbeResult r = board.Run(std::to_string(kOpBlankCheck));
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
        if (c.status == 1) {
            EXPECT_EQ(board.FailInfo(), c.failInfo) << c.what;
        }
        EXPECT_EQ(Texts(r), c.texts) << c.what;
        EXPECT_EQ(board.Contentions(), 0u) << c.what;
    }
}

// Every AP access answered with WAIT: the transfer gives up after the program's 100000
// answers of 13 clocks each, after the line start and the connect's six DP transfers.
TEST(CortexmLayer, TheRetryBudgetIsTheProgramsOwn) {
    SwdBoard board(kLayerProbe, "target.fault = wait\n");
    board.Box().WriteParam(SwdParam(0, 0x1000));
    EXPECT_EQ(board.Run(std::to_string(kOpBlankCheck)).status, 1);
    EXPECT_EQ(board.FailInfo(), "1:000003-0002-00BB\n");
    EXPECT_EQ(board.ClockEdges(), 4 * 128 + 16 + 6 * 46 + 100000 * 13);
}

// A halted core reads C_HALT | C_DEBUGEN in the low bits of DHCSR.
TEST(CortexmLayer, PollRunOutReportsValueInTriple) {
    SwdBoard board(kLayerProbe);
    board.Box().WriteParam(SwdParam(0, 0x1000));
    EXPECT_EQ(board.Run(std::to_string(kOpPoll)).status, 1);
    EXPECT_EQ(board.FailInfo(), "2:000007-0003-0009\n");
}

// The chip follows its supply switch as it changes: cut while a word is being programmed, the
// word keeps only part of its cleared bits.
TEST(CortexmLayer, SupplyCutMidWord) {
    SwdBoard board(kLayerProbe);
    board.Box().WriteParam(SwdParam(0, 0x1000));
    ASSERT_EQ(board.Run(std::to_string(kOpCutWord)).status, 5) << board.FailInfo();
    const Bytes word = board.Flash(0, 4);
    EXPECT_NE(word, Bytes(4, 0x00)) << "the word was programmed in full";
    EXPECT_NE(word, Bytes(4, 0xFF)) << "the word was not programmed at all";
}

}  // namespace
