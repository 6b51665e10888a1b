// Every handler of mcu8_swim against the SWIM target model, the chip's memory checked.
#include <gtest/gtest.h>

#include "random_bytes.h"
#include "swim_job.h"

namespace {

std::string Text(const RunResult& r) {
    std::string all;
    for (const auto& rec : r.records) all += rec + "\n";
    return all + r.out;
}

TEST(Mcu8Swim, ProgramWritesFlashAndEeprom) {
    SwimJob job;
    const RunResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(), job.flashImage);
    EXPECT_EQ(job.Eeprom(), job.eepromImage);
}

}  // namespace
