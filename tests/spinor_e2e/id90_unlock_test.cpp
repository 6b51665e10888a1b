// nor_spi_id90 (the 0x90 ID, 0x12 page programs, 0x60 chip erase) and nor_spi_globalunlock
// (the global unlock 0x98 before every program and erase, no status register checked).
#include <gtest/gtest.h>

#include <algorithm>

#include "nor_job.h"
#include "random_bytes.h"

namespace {

constexpr const char* kOps = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect";
constexpr uint32_t kStart = 0x1000, kEnd = 0x3000;

struct Job : NorJob {
    Job(const char* program, const char* preset, const std::string& extra = "")
        : NorJob(program, {.target = "spinor", .preset = preset, .description = extra}, kOps),
          chip(board) {
        param.AreaStart[0] = kStart;
        param.AreaLength[0] = kEnd;
    }
    NorChip chip;
};

SparseImage Area(const Bytes& bytes) {
    SparseImage image;
    image.pieces[kStart] = bytes;
    return image;
}

// Erase, BlankCheck, Program and Verify in one AUTO run on a chip with old contents, then Read,
// which returns the ConfigBlock of nor_spi_id90 only; then the ID.
TEST(NorSpiId90AndUnlock, AutoThenReadAndId) {
    struct Case {
        const char* program;
        const char* preset;
        int maker, device;
        size_t blocks;  // of Read: the data, and the ConfigBlock
    };
    for (const Case& c : {Case{NOR_ID90, "rems2m_otp", 0xC2, 0x14, 2},
                          Case{NOR_UNLOCK, "globallock4m", 0xBF, 0x2642, 1}}) {
        SCOPED_TRACE(c.preset);
        Job job(c.program, c.preset);
        job.param.IdMaker = c.maker;
        job.param.IdDevice = c.device;
        ASSERT_EQ(job.Run("1").status, 5) << job.board.FailInfo();
        job.chip.Put(0, RandomBytes(0x8000, 1));
        const Bytes image = RandomBytes(kEnd - kStart, 2);
        job.SetAuto("6524");
        ProgramResult r = job.Run("0", AreaImages({{0, Area(image)}}));
        ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
        EXPECT_EQ(FirstDifference(job.chip.Get(kStart, image.size()), image), "same");
        EXPECT_EQ(job.chip.Get(0, kStart), Bytes(kStart, 0xFF));
        r = job.Run("3");
        ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
        EXPECT_EQ(r.readBack, image);
        EXPECT_EQ(r.blocks.size(), c.blocks);
        EXPECT_NE(r.out.find("--- End Read ---"), std::string::npos);
    }
}

// nor_spi_globalunlock's chip powers up with every block locked: its Program and Erase work
// because each sends the global unlock (after a write enable) first.
TEST(NorSpiGlobalUnlock, UnlockBeforeEraseAndProgram) {
    Job job(NOR_UNLOCK, "globallock4m", "target.log = /tmp/nor.log\n");
    job.param.IdMaker = 0xBF;
    job.param.IdDevice = 0x2642;
    job.SetAuto("62");
    const Bytes image = RandomBytes(kEnd - kStart, 3);
    const ProgramResult r = job.Run("0", AreaImages({{0, Area(image)}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(job.chip.Get(kStart, image.size()), image), "same");
    const std::vector<std::string> log = FrameLog(job.board, "/tmp/nor.log");
    const auto chipErase = std::find(log.begin(), log.end(), "C7");
    ASSERT_GE(chipErase - log.begin(), 3);
    EXPECT_EQ(*(chipErase - 3), "06");
    EXPECT_EQ(*(chipErase - 2), "98");
    const auto firstPage = std::find_if(
        log.begin(), log.end(), [](const std::string& l) { return l.rfind("02 ", 0) == 0; });
    ASSERT_NE(firstPage, log.end());
    EXPECT_EQ(std::count(chipErase, firstPage, "98"), 1) << "Program unlocks again";
}

// nor_spi_globalunlock's Verify compares the array only, whatever the status registers hold;
// a device code above 0x7FFF is reported as a negative 16-bit value (eight hex digits).
TEST(NorSpiGlobalUnlock, VerifyIgnoresStatusAndWideDevCode) {
    Job job(NOR_UNLOCK, "globallock4m");
    job.param.IdMaker = 0xBF;
    job.param.IdDevice = 0x2642;
    job.Run("1");
    spinor::NvRegisters nv = job.chip.Nv();
    nv.sr1 = 0x3C;
    nv.sr2 = 0xFF;
    job.chip.PutNv(nv);
    job.param.ParamWords[2] = job.param.ParamWords[3] = 0xFF;
    EXPECT_EQ(job.Run("4").status, 5) << job.board.FailInfo();

    Job wide(NOR_UNLOCK, "flag64m");
    wide.param.IdMaker = 0x20;
    wide.param.IdDevice = 0x1234;
    const ProgramResult r = wide.Run("1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error: read ID error mfg:20, dev:ba20,"), std::string::npos) << r.out;
    EXPECT_EQ(wide.board.FailInfo(), "1:000000-0020-FFFFBA20\n");
}

// nor_spi_id90's Erase polls 1 ms apart and gives up when the chip is still busy at the
// 200002nd read (i = 200001, above the limit 200000).
TEST(NorSpiId90, EraseGivesUpAfterTheLastPoll) {
    for (const int busyReads : {200001, 200002}) {
        SCOPED_TRACE(busyReads);
        Job job(NOR_ID90, "rems2m_otp", "target.erase_reads = " + std::to_string(busyReads));
        const ProgramResult r = job.Run("6");
        const bool late = busyReads > 200001;
        EXPECT_EQ(r.status, late ? 1 : 5) << r.out;
        EXPECT_EQ(r.Has("139/0/Erase out of time"), late);
        EXPECT_EQ(job.board.FailInfo(), late ? "6:000000-0000-0000\n" : "");
    }
}

// The 0x90 identification and its mismatch line. On a chip that does not take the 4-byte page
// program 0x12, Program sends every page and ends well, and only Verify finds the array
// unwritten, at its first byte.
TEST(NorSpiId90, IdMismatchAndAChipWithout0x12) {
    Job job(NOR_ID90, "rems2m_otp");
    job.param.IdMaker = 0xC2;
    job.param.IdDevice = 0x15;
    ProgramResult r = job.Run("1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error: read ID error mfg:c2, dev:14,"), std::string::npos) << r.out;
    EXPECT_EQ(job.board.FailInfo(), "1:000000-00C2-0014\n");

    Job plain(NOR_ID90, "uniform2m");
    const Bytes image = RandomBytes(kEnd - kStart, 4);
    plain.SetAuto("24");
    r = plain.Run("0", AreaImages({{0, Area(image)}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.Has("128/2/2")) << "Program ended well";
    char line[32];
    std::snprintf(line, sizeof line, "4:001000-00FF-%04X\n", image[0]);
    EXPECT_EQ(plain.board.FailInfo(), line);
}

}  // namespace
