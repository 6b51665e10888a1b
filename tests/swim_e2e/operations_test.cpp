// Every handler of mcu8_swim and AUTO against the SWIM target model, the chip's memory checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "framework/regs.h"
#include "platform.h"
#include "random_bytes.h"
#include "swim_job.h"

namespace {

std::string Text(const ProgramResult& r) {
    std::string all;
    for (const auto& rec : r.records) all += rec + "\n";
    return all + r.out;
}

// The interrupt mask register of the board at root, read by a child attached to it.
uint32_t IntMask(const std::string& root) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", root.c_str(), 1);
        const int fd = plat::Open("/dev/mem", O_RDWR | O_SYNC);
        const plat::RegWindow w = plat::MapWindow(fd, regs::PHYS_INTCTL, regs::WINDOW_SIZE);
        _exit(w.Read32(regs::INTMSK) & regs::INTMSK_TIMER4 ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? regs::INTMSK_TIMER4 : 0;
}

Bytes Joined(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

int LastProgress(const ProgramResult& r) {
    int last = -1;
    for (const std::string& rec : r.records)
        if (rec.rfind("145/", 0) == 0) last = std::stoi(rec.substr(4));
    return last;
}

TEST(Mcu8Swim, ProgramWritesFlashInWholeBlocksAndEeprom) {
    // Block 64 and 8192 bytes: 128 blocks from 0x8000; the model takes only whole aligned ones.
    SwimJob job;
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(), job.flashImage);
    EXPECT_EQ(job.Eeprom(), job.eepromImage);
    EXPECT_EQ(LastProgress(r), 100);
    EXPECT_EQ(IntMask(job.board.Root()), 0u) << "cleared at the end";
}

TEST(Mcu8Swim, MasksTheTimerInterruptWhileItWorks) {
    SwimJob job;
    uint32_t mask = 0;
    const std::string root = job.board.Root();
    const ProgramResult r = job.Run("1", "_m1_", [&](int, const std::string& rec) {
        if (rec.rfind("132/", 0) == 0) mask = IntMask(root);  // waiting for its data
    });
    ASSERT_EQ(r.status, 5) << Text(r);
    EXPECT_EQ(mask, regs::INTMSK_TIMER4);
}

TEST(Mcu8Swim, WithoutEepromNoAreaOneButTheTotalCountsIt) {
    SwimJob job;
    job.param.ParamWords[0] = 1;
    const Bytes before = job.Eeprom();
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << Text(r);
    EXPECT_EQ(job.Flash(), job.flashImage);
    EXPECT_EQ(job.Eeprom(), before);
    for (const std::string& rec : r.records) EXPECT_NE(rec.rfind("131/1/", 0), 0u) << rec;
    // 8192 of 8192 + 640 bytes.
    EXPECT_EQ(LastProgress(r), 90);
}

TEST(Mcu8Swim, ReadReturnsMemoryAndTheOptionBytes) {
    SwimJob job;
    job.SetFlash(job.flashImage);
    job.SetEeprom(job.eepromImage);
    job.SetOption(0x4801, 0x00);
    job.SetOption(0x4803, 0x5A);
    job.SetOption(0x4804, 0xA5);
    job.SetOption(0x4812, 0x33);
    job.SetOption(0x487E, 0x44);
    for (int i = 0; i < 64; ++i) job.param.ConfigBlock[i] = static_cast<uint8_t>(0xC0 + i);
    const ProgramResult r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(r.readBack, Joined(job.flashImage, job.eepromImage));
    ASSERT_FALSE(r.blocks.empty());
    const Bytes& config = r.blocks.back();
    ASSERT_EQ(config.size(), 64u);
    const uint8_t fromChip[18] = {0, 0, 0x5A, 0, 0, 0, 0, 0, 0, 0, 0x33, 0, 0, 0, 0, 0, 0, 0x44};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(config[i], fromChip[i]) << i;
    for (int i = 18; i < 64; ++i) EXPECT_EQ(config[i], 0xC0 + i) << "as sent: " << i;
}

TEST(Mcu8Swim, VerifyAndBlankCheckPass) {
    SwimJob job;
    EXPECT_EQ(job.Run(kOpBlankCheck).status, 5) << job.board.FailInfo();
    job.SetFlash(job.flashImage);
    job.SetEeprom(job.eepromImage);
    EXPECT_EQ(job.Run(kOpVerify).status, 5) << job.board.FailInfo();
}

TEST(Mcu8Swim, EraseClearsMemoryAndOptions) {
    for (const bool protectedChip : {false, true}) {
        SCOPED_TRACE(protectedChip ? "read-out protected" : "open");
        SwimJob job;
        job.SetFlash(job.flashImage);
        job.SetEeprom(job.eepromImage);
        job.SetOption(0x4803, 0x21);
        job.SetOption(0x4804, 0xDE);
        if (protectedChip) job.SetOption(0x4800, 0xAA);
        const ProgramResult r = job.Run(kOpErase);
        ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
        EXPECT_EQ(job.Flash(), Bytes(job.preset.flashBytes, 0));
        EXPECT_EQ(job.Eeprom(), Bytes(job.preset.eepromBytes, 0));
        const Bytes o = job.Options();
        EXPECT_EQ(o[0], 0x00);
        EXPECT_EQ(o[3], 0x00);
        EXPECT_EQ(o[4], 0xFF);
    }
}

TEST(Mcu8Swim, OptionBytesWithAndWithoutReadOutProtection) {
    for (const uint8_t rop : {0x00, 0x80}) {
        SCOPED_TRACE(rop);
        SwimJob job;
        job.SetFlash(job.flashImage);
        job.SetOption(0x4800, 0x55);  // an unprotected value Option_Bytes leaves alone
        uint8_t* c = job.param.ConfigBlock;
        c[0] = rop;
        for (int i = 1; i < 18; ++i) c[i] = static_cast<uint8_t>(0x10 + i);
        c[1] = 0;  // no boot-code protection
        const ProgramResult r = job.Run(kOpOptionBytes);
        ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
        const Bytes o = job.Options();
        EXPECT_EQ(o[0], rop ? 0xAA : 0x55);
        const uint32_t at[] = {0x4801, 0x4803, 0x4805, 0x4807, 0x4809, 0x480B, 0x480D};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(o[at[i] - 0x4800], c[i + 1]) << std::hex << at[i];
            EXPECT_EQ(o[at[i] - 0x4800 + 1], static_cast<uint8_t>(~c[i + 1])) << "complement";
        }
        for (int i = 0; i < 9; ++i) EXPECT_EQ(o[0x10 + i], c[8 + i]);
        EXPECT_EQ(o[0x7E], c[17]);
        EXPECT_EQ(o[0x7F], static_cast<uint8_t>(~c[17]));
        // From the next power-up a protected chip reads its flash as 0.
        job.param.ParamWords[0] = 1;
        const ProgramResult read = job.Run(kOpRead);
        ASSERT_EQ(read.status, 5) << Text(read);
        EXPECT_EQ(read.readBack, rop ? Bytes(job.preset.flashBytes, 0) : job.flashImage);
    }
}

TEST(Mcu8Swim, AutoErasesChecksProgramsAndVerifies) {
    SwimJob job;
    job.SetFlash(RandomBytes(job.preset.flashBytes, 9));
    std::strncpy(job.param.AutoSeq, "4513", sizeof job.param.AutoSeq);
    const ProgramResult r = job.Run("0");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    for (const char* op : {"4", "5", "1", "3"}) EXPECT_TRUE(r.Has(std::string("128/2/") + op));
    EXPECT_EQ(job.Flash(), job.flashImage);
    EXPECT_EQ(job.Eeprom(), job.eepromImage);
}

TEST(Mcu8Swim, AutoBlankCheckRetryErasesAndChecksAgain) {
    SwimJob job;
    job.SetFlash(RandomBytes(job.preset.flashBytes, 10));
    std::strncpy(job.param.AutoSeq, "51", sizeof job.param.AutoSeq);
    job.param.BlankRetry = 1 | (kOpErase << 1);
    const ProgramResult r = job.Run("0");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_TRUE(r.Has("128/2/4")) << "the erase in between";
    EXPECT_EQ(job.Flash(), job.flashImage);
}

}  // namespace
