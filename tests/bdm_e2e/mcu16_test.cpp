#include <gtest/gtest.h>

#include <chrono>

#include "bdm_job.h"
#include "random_bytes.h"

namespace {

TEST(Mcu16BdmPaged, Smoke) {
    BdmJob job(PAGED_PATH, "paged");
    job.param.ParamBytes[0] = 0x7F;
    job.param.ParamBytes[1] = 0;
    job.param.ParamBytes[2] = 0;
    job.param.ParamBytes[3] = 2;
    job.param.ParamWords[0] = 0xFF0F;
    job.param.AreaLength[0] = 0x10000 + 0x800;
    job.image = RandomBytes(0x10800, 3);
    const auto t0 = std::chrono::steady_clock::now();
    const RunResult r = job.Run(kOpProgram);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    const auto e = job.Engine();
    printf("wall %.2f s, cells %llu/%llu, corrupted %llu, board %.3f s\n", wall,
           (unsigned long long)e.cellsSent, (unsigned long long)e.cellsReceived,
           (unsigned long long)e.cellsCorrupted, e.lastCellEndNs / 1e9);
    const Bytes p = job.Program();
    const size_t at = 0x7F0000 - job.preset.program.first;
    EXPECT_TRUE(std::equal(job.image.begin(), job.image.begin() + 0xFF0F, p.begin() + at));
    const auto c = job.Counts();
    printf("launches %u twice %u lost %u early %u accerr %u fclk %u\n", c.launches, c.unitsProgrammedTwice, c.lostEdges, c.earlyReads, c.accessErrors, c.programFclkHz);
    const auto t1 = std::chrono::steady_clock::now();
    const RunResult v = job.Run(kOpVerify);
    printf("verify wall %.2f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    EXPECT_EQ(v.status, 5) << Text(v) << job.board.FailInfo();
}

}  // namespace

namespace {
TEST(Mcu16BdmLinear, Smoke) {
    BdmJob job(LINEAR_PATH, "linear");
    job.param.ParamBytes[0] = 15;
    job.param.ParamWords[0] = 0x600;
    job.param.AreaLength[0] = 0x40000;
    job.image = RandomBytes(0x40000, 4);
    const auto t0 = std::chrono::steady_clock::now();
    const RunResult r = job.Run(kOpProgram);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    const auto e = job.Engine();
    printf("wall %.2f s, cells %llu/%llu, corrupted %llu, board %.3f s\n", wall,
           (unsigned long long)e.cellsSent, (unsigned long long)e.cellsReceived,
           (unsigned long long)e.cellsCorrupted, e.lastCellEndNs / 1e9);
    const auto c = job.Counts();
    printf("launches %u twice %u lost %u early %u accerr %u fclk %u\n", c.launches, c.unitsProgrammedTwice, c.lostEdges, c.earlyReads, c.accessErrors, c.programFclkHz);
    const RunResult v = job.Run(kOpVerify);
    EXPECT_EQ(v.status, 5) << Text(v) << job.board.FailInfo();
    const Bytes d = job.Data();
    EXPECT_TRUE(std::equal(job.image.begin() + 0x400, job.image.begin() + 0x600, d.begin()));
}
}  // namespace
