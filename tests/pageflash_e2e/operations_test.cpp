// pageflash_spi_264's array operations against the DataFlash model: what the chip holds after
// them, the frames it counted, and what the PC got.
#include <gtest/gtest.h>

#include <algorithm>

#include "byte_compare.h"
#include "pageflash_job.h"
#include "pcpeer.h"
#include "random_bytes.h"

namespace {

int Count(const std::vector<std::string>& records, const std::string& prefix) {
    int n = 0;
    for (const auto& r : records) n += r.rfind(prefix, 0) == 0;
    return n;
}

// The whole chip programmed and verified, each page with its own program frame and ready
// wait, and read back.
TEST(PageFlash, ProgramVerifyRead) {
    PageFlashJob job;
    ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(job.Array(), job.image), "same");
    const dataflash::Counters c = job.Counters();
    EXPECT_EQ(c.pagePrograms, 2048u);
    EXPECT_EQ(c.statusFrames, 2u + 2048u) << "power-on, protection, one wait per page";
    EXPECT_EQ(c.ignoredBusy, 0u) << "no command met a busy chip";
    EXPECT_EQ(c.fpgaCtl1, 1u) << "FPGA control byte 1 is set before the chip powers up";
    EXPECT_TRUE(r.Has("145/100/"));

    r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo();
    r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(r.readBack, job.image), "same");
    EXPECT_EQ(Count(r.records, "133/4096/"), 132) << "540672 bytes in pieces of 4096";
}

// A larger chip of the family: 4096 pages of 264 bytes.
TEST(PageFlash, ProgramOf4096Pages) {
    PageFlashJob job("dataflash8m");
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    const dataflash::Counters c = job.Counters();
    EXPECT_EQ(c.pagePrograms, 4096u);
    EXPECT_EQ(c.statusFrames, 2u + 4096u);
    EXPECT_EQ(c.ignoredBusy, 0u);
    EXPECT_EQ(FirstDifference(job.Array(), job.image), "same");
}

// Erase reaches every block: pages 1024 to 2047 too, which sit at address bit 9 up.
TEST(PageFlash, EraseThenBlankCheckOfTheWholeChip) {
    PageFlashJob job;
    job.SetArray(RandomBytes(dataflash::ArrayBytes(job.preset), 9));
    ProgramResult r = job.Run(kOpErase);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Counters().blockErases, 256u);
    EXPECT_EQ(FirstDifference(job.Array(), Bytes(dataflash::ArrayBytes(job.preset), 0xFF)), "same");
    r = job.Run(kOpBlankCheck);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo();
}

// A length that is not a whole number of 4096-byte pieces: the last piece stops at the length,
// so nothing past the area is programmed or handed back.
TEST(PageFlash, LastPieceEndsAtTheLength) {
    PageFlashJob job;
    job.param.AreaLength[0] = 20 * 264;  // 5280: one piece of 4096 and one of 1184
    ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    Bytes want(dataflash::ArrayBytes(job.preset), 0xFF);
    std::copy_n(job.image.begin(), 5280, want.begin());
    EXPECT_EQ(FirstDifference(job.Array(), want), "same")
        << "the PC's bytes past the area stay off the chip";
    EXPECT_EQ(job.Counters().pagePrograms, 20u);

    r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5);
    EXPECT_EQ(r.readBack.size(), 5280u);
    EXPECT_TRUE(r.Has("133/1184/"));
}

// ReadId matches silently and leaves the chip unpowered.
TEST(PageFlash, ReadIdIsSilentAndPowersOff) {
    PageFlashJob job;
    pcpeer::Peer pc(job.board.Root());
    const auto levelsOff = [&] {
        return std::vector<int>{pc.Supply(0).code, pc.Supply(1).code, pc.Supply(2).code};
    };
    const std::vector<int> off = levelsOff();  // the board as the control program leaves it
    const ProgramResult r = job.Run(kOpReadId);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(Count(r.records, "139/"), 0);
    for (int channel : {0, 1, 2}) EXPECT_FALSE(pc.Supply(channel).on) << "supply " << channel;
    EXPECT_EQ(levelsOff(), off) << "every level back to 0";
    EXPECT_EQ(job.Counters().powerUps, 1u);
}

}  // namespace
