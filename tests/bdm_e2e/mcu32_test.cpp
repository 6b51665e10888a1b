// mcu32_bdm against the BDM target model's "mcu32" preset on the byte image: every handler and
// AUTO with the chip's memory checked, one connection per process, the secured chip.
#include <gtest/gtest.h>

#include <cstring>

#include "bdm_job.h"
#include "chip.h"
#include "pcpeer.h"
#include "random_bytes.h"

namespace {

constexpr uint32_t kNvFine = 0x3FE, kNvTrim = 0x3FF, kSecurity = 0x40F;
constexpr uint32_t kLength = 0x800;

// 2 KiB from address 0 (the reserved bytes 0x3FC-0x40F in it), the clock registers of the
// preset, 31250 Hz wanted.
struct Mcu32Job : BdmJob {
    Mcu32Job(const std::string& extra = "") : BdmJob(MCU32_PATH, "mcu32", extra, true, "BDMBYTE") {
        param.ParamWords[1] = 0xFF803A;
        param.ParamWords[2] = 0xFF8039;
        param.ParamWords[3] = 0xFF8038;
        param.AreaLength[0] = kLength;
        param.ConfigBlock[0] = 0x12;
        param.ConfigBlock[1] = 0x7A;
        image = RandomBytes(kLength, 61);
        image[kSecurity] = 0x01;  // would secure the chip as it stands
        image[kNvTrim] = 0x00;    // would clear every bit of the stored trim
    }
    Bytes Chip() const {
        const Bytes p = Program();
        return Bytes(p.begin(), p.begin() + kLength);
    }
};

// The count the engine measures at SetFreq(160) with the clock undivided (the search writes
// 0x00 to the divider) and the fine trim set.
int SearchCount(const sim::bdm::Preset& p, int trim) {
    return SyncCount(16e6, ChipHz(p, {.trim = trim, .divider = 0x00, .fineTrim = 0x01}));
}

// One connection for the whole AUTO run, never powered off; Program writes 0xFF over the
// reserved bytes 0x3FC-0x3FF (the trims Erase stored stay) and keeps the chip open.
TEST(Mcu32Bdm, AutoConnectsOnce) {
    Mcu32Job job;
    job.SetProgram(0, RandomBytes(kLength, 62));
    std::strncpy(job.param.AutoSeq, "5413", sizeof job.param.AutoSeq);
    const ProgramResult r = job.Run("0");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    for (const char* op : {"5", "4", "1", "3"}) EXPECT_TRUE(r.Has(std::string("128/2/") + op));
    const sim::bdm::Counts c = job.Counts();
    EXPECT_EQ(c.powerUps, 1u);
    EXPECT_EQ(c.resets, 1u) << "connected once";
    Bytes want = job.image;
    const Bytes chip = job.Chip();
    for (uint32_t a = 0x3FC; a <= 0x3FD; ++a) want[a] = 0xFF;
    want[kNvFine] = chip[kNvFine];
    want[kNvTrim] = chip[kNvTrim];
    want[kSecurity] = 0x02;  // (0x01 & 0xFC) | 0x02 over the 0xFE Erase left
    EXPECT_EQ(chip, want);
    EXPECT_EQ(chip[kNvFine] & 1, 1) << "the fine trim, stored";
    EXPECT_EQ(SearchCount(job.preset, chip[kNvTrim]), 256) << "the wanted count met";
    EXPECT_TRUE(pcpeer::Peer(job.board.Root()).Supply(1).on) << "left powered";
    EXPECT_EQ(job.Engine().cellsCorrupted, 0u);
    EXPECT_EQ(job.Counts().lostEdges, 0u);
}

TEST(Mcu32Bdm, ReadReturnsTheChip) {
    Mcu32Job job;
    job.SetProgram(0, job.image);
    job.SetProgram(kSecurity, {0xFE});
    const ProgramResult r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    Bytes want = job.image;
    want[kSecurity] = 0xFE;
    EXPECT_EQ(r.readBack, want);
}

// After Security the next connection (a new process) finds the chip secured: the handlers say
// so and end; Erase opens it through the debug status byte and stores the trim again.
TEST(Mcu32Bdm, SecuredChipIsReportedAndErased) {
    Mcu32Job job;
    job.SetProgram(0, job.image);
    job.SetProgram(kSecurity, {0xFE});
    ProgramResult r = job.Run(kOpSecurity);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.ProgramByte(kSecurity), 0xFC);
    r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.Has("139/0/The chip is secured!")) << Text(r);
    EXPECT_EQ(job.board.FailInfo(), "3:000000-0000-0000\n");
    EXPECT_EQ(LcdOf(job.board).substr(21 * 2, 16), "CHIP IS SECURED!") << "at 20, upper case";
    EXPECT_FALSE(pcpeer::Peer(job.board.Root()).Supply(1).on) << "powered off before the failure";

    r = job.Run(kOpErase);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    const Bytes chip = job.Chip();
    EXPECT_EQ(std::count(chip.begin(), chip.end(), 0xFF), static_cast<long>(kLength) - 3);
    EXPECT_EQ(chip[kSecurity], 0xFE) << "open";
    EXPECT_EQ(SearchCount(job.preset, chip[kNvTrim]), 256);
    EXPECT_EQ(job.Run(kOpBlankCheck).status, 5) << job.board.FailInfo();
}

// ConfigBlock byte 2 non-zero: Erase stores the trims the chip holds, read before the erase.
TEST(Mcu32Bdm, EraseKeepsTheChipsTrims) {
    Mcu32Job job;
    job.param.ConfigBlock[2] = 1;
    job.SetProgram(kNvFine, {0x01, 0x4D});
    ASSERT_EQ(job.Run(kOpErase).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.ProgramByte(kNvFine), 0x01);
    EXPECT_EQ(job.ProgramByte(kNvTrim), 0x4D);
    EXPECT_EQ(job.ProgramByte(kSecurity), 0xFE);
}

}  // namespace
