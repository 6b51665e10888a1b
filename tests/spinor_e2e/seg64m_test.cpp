// nor_spi_seg64m: a 64-MiB chip with a flag status register; programmed and erased in 4-byte
// address mode with supply 0 on, read, verified and blank-checked as four 16-MiB segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "nor_job.h"
#include "pcpeer.h"
#include "random_bytes.h"

namespace {

constexpr const char* kOps = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect";
constexpr uint64_t kChip = 64u << 20;
constexpr const char* kLog = "/tmp/nor.log";

struct SegJob : NorJob {
    explicit SegJob(const std::string& extra = "", uint32_t start = 0, uint32_t end = 0x1000)
        : NorJob(NOR_SEG64M,
                 {.target = "spinor",
                  .preset = "flag64m",
                  .description = std::string("target.log = ") + kLog + "\n" + extra},
                 kOps),
          chip(board) {
        param.AreaStart[0] = start;
        param.AreaLength[0] = end;
        param.IdMaker = 0x20;
        param.IdDevice = 0xBA20;
        chip.Erase(kChip);
    }
    NorChip chip;
};

SparseImage At(uint32_t at, const Bytes& bytes) {
    SparseImage image;
    image.pieces[at] = bytes;
    return image;
}

// Supply 0 as each data request of the run finds it (the handler's set-up is done by then).
std::vector<bool> Supply0AtRequests(SegJob& job, const PcData& data) {
    std::vector<bool> on;
    const ProgramResult r = job.Run("0", data, [&](int, const std::string& record) {
        if (record.rfind("132/", 0) == 0) on.push_back(pcpeer::Peer(job.board.Root()).Supply(0).on);
    });
    EXPECT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    return on;
}

// Supply 0 comes on with Program (operation 2) and stays on, since the power-off leaves it; a
// Verify on its own leaves it off.
TEST(NorSpiSeg64m, SupplyZeroOnlyFromProgramOrErase) {
    SegJob alone;
    alone.SetAuto("4");
    EXPECT_EQ(Supply0AtRequests(alone, {}), std::vector<bool>(64, false));
    EXPECT_FALSE(pcpeer::Peer(alone.board.Root()).Supply(0).on);

    SegJob job;
    const Bytes image = RandomBytes(0x1000, 1);
    job.SetAuto("24");  // Program, Verify
    const std::vector<bool> on = Supply0AtRequests(job, AreaImages({{0, At(0, image)}}));
    EXPECT_EQ(on, std::vector<bool>(1 + 64, true)) << "Program's piece, then Verify's 64";
    EXPECT_EQ(job.chip.Get(0, image.size()), image) << "the chip took the pages";
}

// Erase: 4-byte mode, 1024 sector erases in order, each after a write enable, Progress(i, 1024)
// (so the last step shown is 95 %), and back to 3-byte mode.
TEST(NorSpiSeg64m, EraseSectorBySector) {
    SegJob job("target.erase_ms = 2\n");
    for (uint64_t at = 0; at < kChip; at += kChip / 16) job.chip.Put(at + 0x1234, {0x00});
    const ProgramResult r = job.Run("6");
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(ChipDifference(job.chip, {}, kChip), "same");
    const std::vector<std::string> log = FrameLog(job.board, kLog);
    std::vector<std::string> erases;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("D8", 0) != 0) continue;
        erases.push_back(log[i]);
        EXPECT_EQ(log[i - 1], "06") << i;
    }
    ASSERT_EQ(erases.size(), 1024u);
    for (int i = 0; i < 1024; ++i) {
        char want[32];
        std::snprintf(want, sizeof want, "D8 %02X %02X FF FF", i / 256, i % 256);
        EXPECT_EQ(erases[i], want) << i;
    }
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
              (std::vector<std::string>{"06", "B7"}));
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"06", "E9"}));
    EXPECT_TRUE(r.Has("145/95/"));
    EXPECT_FALSE(r.Has("145/100/"));
}

struct SegCase {
    const char* name;
    const char* board;
    const char* op;
    std::function<void(SegJob&)> setup;
    const char* failInfo;
    const char* text;
};

const SegCase kCases[] = {
    // Verify, BlankCheck and Read cover all 64 MiB, whatever area 0's length.
    {"VerifyTop", "", "4", [](SegJob& j) { j.chip.Put(kChip - 1, {0x00}); },
     "4:3FFFFFF-0000-00FF\n", ""},
    {"BlankSegment2", "", "5", [](SegJob& j) { j.chip.Put(0x2000000, {0x5A}); },
     "5:2000000-005A-00FF\n", ""},
    {"EraseOver3s", "target.erase_ms = 3100\n", "6", nullptr, "6:000000-0000-0000\n",
     "139/0/Erase out of time"},
    {"ProgramStuck", "target.stuck = program\n", "2",
     [](SegJob& j) { j.param.AreaStart[0] = 0x100; }, "2:000100-0000-0000\n",
     "139/0/program out of time"},
    {"IdMismatch", "", "1", [](SegJob& j) { j.param.IdDevice = 0xBA19; },
     "1:000000-0020-FFFFBA20\n", ""},
};

class NorSpiSeg64mFails : public ::testing::TestWithParam<SegCase> {};

TEST_P(NorSpiSeg64mFails, Line) {
    const SegCase& c = GetParam();
    SegJob job(c.board);
    if (c.setup) c.setup(job);
    const ProgramResult r = job.Run(c.op);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(job.board.FailInfo(), c.failInfo);
    if (*c.text) {
        EXPECT_TRUE(r.Has(c.text)) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NorSpiSeg64mFails, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Read returns the whole chip, segment by segment, and the status register's ConfigBlock.
TEST(NorSpiSeg64m, ReadReturnsAllSegments) {
    SegJob job;
    SparseImage image;
    for (uint64_t at : {uint64_t{0x10}, uint64_t{0xFFFFF0}, uint64_t{0x3000000}, kChip - 0x20}) {
        image.pieces[at] = RandomBytes(0x20, static_cast<unsigned>(at));
        job.chip.Put(at, image.pieces[at]);
    }
    job.param.ParamWords[2] = 0xFF;
    const ProgramResult r = job.Run("3");
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(r.readBack, image.At(0, kChip)), "same");
    ASSERT_EQ(r.blocks.size(), 33u) << "2-MiB pieces, then the ConfigBlock";
    EXPECT_EQ(r.blocks.back()[0], 0x00);
    EXPECT_NE(r.out.find("--- End Read ---"), std::string::npos);
}

}  // namespace
