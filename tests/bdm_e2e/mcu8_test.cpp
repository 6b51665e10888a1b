#include <gtest/gtest.h>

#include <chrono>

#include "bdm_job.h"
#include "random_bytes.h"

namespace {

void Print(BdmJob& job, double wall) {
    const auto e = job.Engine();
    printf("wall %.2f s, cells %llu/%llu, corrupted %llu, board %.3f s\n", wall,
           (unsigned long long)e.cellsSent, (unsigned long long)e.cellsReceived,
           (unsigned long long)e.cellsCorrupted, e.lastCellEndNs / 1e9);
    const auto c = job.Counts();
    printf("launches %u twice %u lost %u early %u accerr %u fclk %u erase fclk %u w0 %u/%u w1 %u/%u\n", c.launches,
           c.unitsProgrammedTwice, c.lostEdges, c.earlyReads, c.accessErrors, c.programFclkHz, c.eraseFclkHz,
           c.watchedWrites[0], c.watchedLast[0], c.watchedWrites[1], c.watchedLast[1]);
}

TEST(Mcu8BdmEeprom, Smoke) {
    BdmJob job(EEPROM_PATH, "eeprom");
    job.param.ParamWords[0] = 0x1000;
    job.param.ParamWords[1] = 0x1100;
    job.param.ParamWords[2] = 0xFF00;
    job.param.ParamWords[3] = 0x1700;
    job.param.AreaLength[0] = 0x10000;
    job.image = RandomBytes(0x10000, 5);
    auto t0 = std::chrono::steady_clock::now();
    RunResult r = job.Run(kOpProgram);
    Print(job, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    job.param.ConfigBlock[0] = 0xFE;
    job.param.ConfigBlock[2] = 0x12;
    job.param.ConfigBlock[3] = 0x7A;
    r = job.Run(kOpErase);
    EXPECT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    printf("trim %02X lcd\n%s\n", job.ProgramByte(0xFFAF), LcdOf(job.board).c_str());
    Print(job, 0);
    r = job.Run(kOpBlankCheck);
    EXPECT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
}

TEST(Mcu8BdmLinear, Smoke) {
    BdmJob job(LINEAR8_PATH, "linear8");
    job.param.ParamWords[0] = 0xFF00;
    job.param.ParamWords[1] = 0x003A;
    job.param.ParamWords[2] = 0x0038;
    job.param.ParamWords[3] = 0x0039;
    job.param.ParamBytes[0] = 0xAF;
    job.param.ParamBytes[1] = 2;
    job.param.AreaLength[0] = 0x10000;
    job.image = RandomBytes(0x10000, 6);
    auto t0 = std::chrono::steady_clock::now();
    RunResult r = job.Run(kOpProgram);
    Print(job, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    job.param.ConfigBlock[0] = 0x12;
    job.param.ConfigBlock[1] = 0x7A;
    r = job.Run(kOpErase);
    EXPECT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    printf("trim %02X lcd\n%s\n", job.ProgramByte(0xFFAF), LcdOf(job.board).c_str());
    Print(job, 0);
    r = job.Run(kOpBlankCheck);
    EXPECT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
}

}  // namespace
