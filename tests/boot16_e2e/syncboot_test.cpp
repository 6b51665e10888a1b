// mcu16_syncboot against the clock-synchronous boot-ROM model: the two page ranges, the ID
// check from the image, the block table's erase and lock bits, BUSY and the status polls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "boot16.h"
#include "random_bytes.h"
#include "targets/syncboot/chip.h"

namespace {

constexpr uint32_t kFlashBase = 0xE000, kFlashEnd = 0x100000;
constexpr uint32_t kRange1Start = 0xE000, kRange1End = 0x14000;
constexpr std::array<uint32_t, 7> kIdAt{0xFFFDF, 0xFFFE3, 0xFFFEB, 0xFFFEF,
                                        0xFFFF3, 0xFFFF7, 0xFFFFB};

struct SyncJob {
    explicit SyncJob(const std::string& description = "")
        : board({.target = "syncboot", .description = description}) {
        param = MakeParam("ReadID,Program,Read,Verify,Erase,BlankCheck", "", 0, 0x22000);
        param.ParamWords[2] = 0x20;  // range 2 from 0x20000
        param.ParamWords[0] = 0;
        std::fill(std::begin(param.ConfigBlock), std::end(param.ConfigBlock), 0xFF);
        const Bytes r1 = RandomBytes(kRange1End - kRange1Start, 21), r2 = RandomBytes(0x2000, 22);
        std::copy(r1.begin(), r1.end(), image.begin() + kRange1Start);
        std::copy(r2.begin(), r2.end(), image.begin() + 0x20000);
        SetImageId({1, 2, 3, 4, 5, 6, 7});
    }
    void SetImageId(const std::array<uint8_t, 7>& id) {
        for (size_t i = 0; i < id.size(); ++i) image[kIdAt[i]] = id[i];
    }
    ProgramResult Run(const std::string& op, const char* autoSeq = "") {
        std::memset(param.AutoSeq, 0, sizeof param.AutoSeq);
        std::memcpy(param.AutoSeq, autoSeq, std::min(std::strlen(autoSeq), sizeof param.AutoSeq));
        board.WriteParam(param);
        const ProgramResult r = RunOn(board, SYNCBOOT_PROGRAM, op, ImageData(image));
        JobReset(board);
        return r;
    }
    // The chip's flash from 0xE000, read as board addresses.
    Bytes Flash() const { return board.Read("/.board/syncboot.flash"); }
    Bytes FlashAt(uint32_t from, uint32_t to) const {
        const Bytes f = Flash();
        return Bytes(f.begin() + (from - kFlashBase), f.begin() + (to - kFlashBase));
    }
    Bytes ImageAt(uint32_t from, uint32_t to) const {
        return Bytes(image.begin() + from, image.begin() + to);
    }
    // A chip that holds an ID code (and nothing else).
    void ChipWithId(const std::array<uint8_t, 7>& id) const {
        Bytes f(kFlashEnd - kFlashBase, 0xFF);
        for (size_t i = 0; i < id.size(); ++i) f[kIdAt[i] - kFlashBase] = id[i];
        board.Write("/.board/syncboot.flash", f);
    }
    syncboot::Stats Stats() const { return ModelStats<syncboot::Stats>(board, "syncboot.stats"); }

    TestBoard board;
    ParamBlock param;
    Bytes image = Bytes(kFlashEnd, 0xFF);
};

TEST(Mcu16SyncBoot, ProgramVerifyReadBlankBothRanges) {
    SyncJob job;
    ProgramResult r = job.Run("6");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    r = job.Run("0", "24");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.FlashAt(kRange1Start, kRange1End), job.ImageAt(kRange1Start, kRange1End));
    EXPECT_EQ(job.FlashAt(0x20000, 0x22000), job.ImageAt(0x20000, 0x22000));
    EXPECT_EQ(job.FlashAt(kRange1End, 0x20000), Bytes(0x20000 - kRange1End, 0xFF))
        << "range 2 starts at word 2 x 4096";
    EXPECT_EQ(job.Stats().pagesProgrammed, (0x6000u + 0x2000u) / 256);
    // Progress by address against the area-0 length, after each pair short of a range's end.
    EXPECT_TRUE(r.Has("145/45/") && r.Has("145/95/")) << Text(r);
    EXPECT_EQ(IntMaskBits(job.board), 0u) << "unmasked after each pair";
    // Each byte waits for BUSY low; only the clock's rise in each power-up comes while the
    // chip starts.
    EXPECT_EQ(job.Stats().clocksWhileBusy, job.Stats().bootEntries);

    r = job.Run("3");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    Bytes both = job.ImageAt(kRange1Start, kRange1End);
    const Bytes second = job.ImageAt(0x20000, 0x22000);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(r.readBack, both);
    EXPECT_TRUE(r.Has("131/0/e000"));
    EXPECT_TRUE(r.Has("131/0/20000"));

    // The first programmed byte is the first one the blank check meets.
    r = job.Run("6");
    EXPECT_EQ(r.status, 1);
    char line[32];
    std::snprintf(line, sizeof line, "6:00E000-%04X-00FF\n", job.image[0xE000]);
    EXPECT_EQ(job.board.FailInfo(), line);
}

// ConfigBlock bytes 0, 2, 4 for the first three table blocks: 0xFE locks a block when
// programmed; Read gives back the lock bits; Erase turns lock checking off and erases all three.
TEST(Mcu16SyncBoot, LockBitsThroughTheConfigBlock) {
    SyncJob job;
    job.param.ParamWords[0] = 3;
    job.param.ConfigBlock[0] = 0xFE;
    job.param.ConfigBlock[4] = 0xFE;
    ASSERT_EQ(job.Run("2").status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Stats().lockPrograms, 2u);
    EXPECT_EQ(job.board.Read("/.board/syncboot.locks")[0], 0x00);
    EXPECT_EQ(job.board.Read("/.board/syncboot.locks")[1], 0xFF);

    std::fill(std::begin(job.param.ConfigBlock), std::end(job.param.ConfigBlock), 0x55);
    ProgramResult r = job.Run("3");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    ASSERT_FALSE(r.blocks.empty());
    const Bytes& config = r.blocks.back();
    ASSERT_EQ(config.size(), 64u);
    EXPECT_EQ((Bytes{config[0], config[2], config[4], config[6]}), (Bytes{0xFE, 0xFF, 0xFE, 0x55}));

    r = job.Run("5");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Stats().erases, 3u);
    EXPECT_EQ(job.FlashAt(0xE000, 0x14000), Bytes(0x6000, 0xFF));
    EXPECT_EQ(job.board.Read("/.board/syncboot.locks")[0], 0xFF);
}

// A count of 0: nothing erased, locked or reported.
TEST(Mcu16SyncBoot, BlockCountZeroTouchesNoBlock) {
    SyncJob job;
    std::fill(std::begin(job.param.ConfigBlock), std::end(job.param.ConfigBlock), 0xFE);
    ASSERT_EQ(job.Run("0", "52").status, 5) << job.board.FailInfo();
    const ProgramResult r = job.Run("3");
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Stats().erases, 0u);
    EXPECT_EQ(job.Stats().lockPrograms, 0u);
    ASSERT_FALSE(r.blocks.empty());
    EXPECT_EQ(r.blocks.back(), Bytes(64, 0xFE)) << "the ConfigBlock as it came";
}

// The image's ID code is not the chip's: every operation stops at the ID check.
TEST(Mcu16SyncBoot, WrongImageIdFailsEveryOperation) {
    for (const char* op : {"1", "2", "3", "4", "5", "6"}) {
        SCOPED_TRACE(op);
        SyncJob job;
        job.ChipWithId({9, 9, 9, 9, 9, 9, 9});
        const ProgramResult r = job.Run(op);
        EXPECT_EQ(r.status, 1) << Text(r);
        EXPECT_EQ(job.board.FailInfo(), std::string(op) + ":000000-0000-0000\n");
        EXPECT_EQ(Texts(r), (std::vector<std::string>{"ID Code Error!", "              "}));
        EXPECT_EQ(job.Stats().idChecks, 1u);
        EXPECT_EQ(job.Stats().pagesRead + job.Stats().pagesProgrammed + job.Stats().erases, 0u);
    }
    SyncJob job;
    job.ChipWithId({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(job.Run("1").status, 5) << "the image's own ID";
}

struct Failure {
    const char* name = "";
    std::string description = "";
    std::string op = "";
    std::string failInfo = "";
    std::string text = "";  // the last text the PC saw ("" none)
    int blockCount = 0;
    int32_t word2 = 0x20;
    int64_t length = 0x22000;
};

class Mcu16SyncBootFails : public ::testing::TestWithParam<Failure> {};

TEST_P(Mcu16SyncBootFails, Line) {
    const Failure& f = GetParam();
    SyncJob job(f.description);
    job.param.ParamWords[0] = f.blockCount;
    job.param.ParamWords[2] = f.word2;
    job.param.AreaLength[0] = f.length;
    job.param.ConfigBlock[0] = 0xFE;
    const ProgramResult r = job.Run(f.op);
    ExpectFailure(r, job.board, f.failInfo, f.text);
}

INSTANTIATE_TEST_SUITE_P(Chips, Mcu16SyncBootFails,
                         ::testing::Values(Failure{.name = "BusyFromTheStart",
                                                   .description = "target.fault = busy\n",
                                                   .op = "1",
                                                   .failInfo = "1:000000-0000-0000\n",
                                                   .text = "WriteByte timeout"},
                                           Failure{.name = "BusyBeforeAByteIn",
                                                   .description = "target.fault = busy-out\n",
                                                   .op = "1",
                                                   .failInfo = "1:000001-0001-0001\n",
                                                   .text = "ReadByte timeout"},
                                           // 4500 polls, SRD without its ready bit.
                                           Failure{.name = "PageProgramNeverDone",
                                                   .description = "target.fault = program-stuck\n",
                                                   .op = "2",
                                                   .failInfo = "2:001194-0000-0080\n"},
                                           Failure{.name = "LockProgramNeverDone",
                                                   .description = "target.fault = lock-stuck\n",
                                                   .op = "2",
                                                   .failInfo = "2:0007D0-0000-00D0\n",
                                                   .blockCount = 1},
                                           Failure{.name = "EraseNeverDone",
                                                   .description = "target.fault = erase-stuck\n",
                                                   .op = "5",
                                                   .failInfo = "5:001194-0002-0002\n",
                                                   .blockCount = 1},
                                           // Refused before the chip is touched.
                                           Failure{.name = "BlockCountAbove8",
                                                   .op = "5",
                                                   .failInfo = "5:000009-0008-0000\n",
                                                   .text = "Block count error!",
                                                   .blockCount = 9},
                                           Failure{.name = "LengthBelowRange2",
                                                   .op = "2",
                                                   .failInfo = "2:010000-0020-0200\n",
                                                   .text = "Range 2 error!",
                                                   .length = 0x10000},
                                           Failure{.name = "Range2NotWholePairs",
                                                   .op = "4",
                                                   .failInfo = "4:020100-0020-0200\n",
                                                   .text = "Range 2 error!",
                                                   .length = 0x20100}),
                         [](const auto& info) { return std::string(info.param.name); });

// AUTO's blank-check retry: a BUSY wait that runs out inside BlankCheck returns, and the
// BlankCheck ends there instead of waiting out every later byte; the retry's Erase then fails
// on the same BUSY.
TEST(Mcu16SyncBoot, RetriedBlankCheckEndsAtABusyTimeOut) {
    SyncJob job("target.fault = busy\n");
    job.param.BlankRetry = 5 << 1 | 1;
    const ProgramResult r = job.Run("0", "6");
    ExpectFailure(r, job.board, "5:000000-0000-0000\n", "WriteByte timeout");
    EXPECT_EQ(Texts(r).size(), 2u) << Text(r);
    EXPECT_TRUE(r.Has("130/1/5")) << Text(r);
}

// A project whose buffer ends inside the ID block is refused before the chip is programmed or
// read: the ID check would send what an earlier job left in the buffer.
TEST(Mcu16SyncBoot, ShortProjectIsRefused) {
    for (const char* op : {"1", "2", "4"}) {
        SCOPED_TRACE(op);
        SyncJob job;
        const Bytes buffer(job.image.begin(), job.image.end() - 1);
        const ProgramResult r = RunFromProject(job.board, SYNCBOOT_PROGRAM, op, job.param, buffer);
        ExpectFailure(r, job.board, std::string(op) + ":Buffer data short\n", "");
        EXPECT_EQ(job.Stats().pagesProgrammed, 0u);
        EXPECT_EQ(job.Stats().bootEntries, 0u) << "the chip was powered";
    }
}

TEST(Mcu16SyncBoot, RefusedParametersTouchNoChip) {
    SyncJob job;
    job.param.ParamWords[0] = 9;
    EXPECT_EQ(job.Run("1").status, 1);
    EXPECT_EQ(job.Stats().bootEntries, 0u);
}

}  // namespace
