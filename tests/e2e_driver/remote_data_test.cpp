// Job data with the PC in mode 1 (records 131 to 134 and 145 with their blocks), and in the
// DLL mode 300, where the same data moves without records.
#include <gtest/gtest.h>

#include <cstdio>

#include "probe_run.h"
#include "project_file.h"

namespace {

using Records = std::vector<std::string>;

constexpr int64_t kStart = 0x120;
constexpr int kLength = 300;

std::string SumText(const Bytes& data) {
    uint32_t sum = 0;
    for (uint8_t b : data) sum += b;
    char text[20];
    std::snprintf(text, sizeof text, "SUM %08X", sum);
    return text;
}

Records ProgressRecords() {
    Records r;
    for (int percent = 5; percent <= 100; percent += 5)
        r.push_back("145/" + std::to_string(percent) + "/");
    return r;
}

TEST(RemoteData, ProgramFetchesTheBlockAndReadSendsItBack) {
    ProbeBoard board;
    board.WriteParam(ProbeParam("", kStart, kLength));
    const Bytes data = PatternData(0, kStart, kLength);

    ProbeResult r = RunProbe(board, {.op = "1"});
    ASSERT_EQ(r.status, 5) << r.out;
    Records want{"130/1/1", "131/0/120", "132/300/"};
    for (const auto& p : ProgressRecords()) want.push_back(p);
    want.push_back("139/0/" + SumText(data));
    want.push_back("128/2/1");
    EXPECT_EQ(r.records, want);
    EXPECT_EQ(board.ChipMemory(kStart, kLength), data);

    // The next process finds the chip as the last one left it.
    r = RunProbe(board, {.op = "2"});
    ASSERT_EQ(r.status, 5) << r.out;
    want = {"130/1/2", "131/0/120"};
    for (const auto& p : ProgressRecords()) want.push_back(p);
    want.push_back("133/300/");
    want.push_back("128/2/2");
    EXPECT_EQ(r.records, want);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0], data);
}

TEST(RemoteData, VerifyMismatchNamesAddressAndBothValues) {
    ProbeBoard board;
    board.WriteParam(ProbeParam("", 0x10, 4));
    board.SetChip(true, {0xA0, 0xA1, 0x5A, 0xA3}, 0x10);
    const ProbeResult r = RunProbe(board, {.op = "3", .pcData = [](int, uint64_t, int) {
                                               return Bytes{0xA0, 0xA1, 0xA2, 0xA3};
                                           }});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(board.ReadText("/tmp/failinfo"), "3:000012-005A-00A2\n");
}

TEST(RemoteData, ConfigBlockReturnsTheWorkingCopy) {
    ProbeBoard board;
    ParamBlock p = ProbeParam();
    for (int i = 0; i < 64; ++i) p.ConfigBlock[i] = static_cast<uint8_t>(i * 5);
    board.WriteParam(p);
    const ProbeResult r = RunProbe(board, {.op = "6"});
    ASSERT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(r.records, (Records{"130/1/6", "134/64/", "128/2/6"}));
    ASSERT_EQ(r.blocks.size(), 1u);
    Bytes want(64);
    for (int i = 0; i < 64; ++i) want[i] = static_cast<uint8_t>(~(i * 5));
    EXPECT_EQ(r.blocks[0], want);
}

TEST(RemoteData, HalfWordsAndWordsOfAreaOneAreLittleEndian) {
    ProbeBoard board;
    ParamBlock p = ProbeParam();
    p.AreaStart[1] = 0x1ABCDEF00LL;
    p.AreaLength[1] = 8;
    board.WriteParam(p);
    const Bytes data{0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40};
    const ProbeResult r =
        RunProbe(board, {.op = "a", .pcData = [&](int, uint64_t, int) { return data; }});
    ASSERT_EQ(r.status, 5) << r.out;
    // Half-words 0x0201 + 0x0403 + 0x2010 + 0x4030; words 0x04030201 ^ 0x40302010.
    EXPECT_EQ(r.records, (Records{"130/1/10", "131/1/1abcdef00", "132/8/",
                                  "139/0/H 00006644 W 44332211", "128/2/10"}));
}

TEST(RemoteData, DllModeMovesDataWithoutRecords) {
    ProbeBoard board;
    board.WriteParam(ProbeParam("", 0, 16));
    const Bytes data = PatternData(0, 0, 16);
    ProbeResult r = RunProbe(board, {.op = "1", .tags = "_m300_", .preSent = data});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(r.records.empty());
    EXPECT_EQ(board.ChipMemory(0, 16), data);

    // Read-back goes out on the data channel all the same.
    pcpeer::Peer pc(board.Root());
    r = RunProbe(board, {.op = "2", .tags = "_m300_"});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(r.records.empty());
    Bytes back(16);
    EXPECT_EQ(pc.ReceiveData(back, 1000), 16u);
    EXPECT_EQ(back, data);
}

}  // namespace
