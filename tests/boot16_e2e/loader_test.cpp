// mcu16_uartboot_loader against the model of a boot ROM that takes a RAM loader: the ROM's
// synchronisation, the loader's download and hand-over, its block commands and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "boot16.h"
#include "random_bytes.h"
#include "targets/ramloader/boot_rom.h"

namespace {

constexpr uint32_t kFlash = 0xFF0000, kFlashSize = 0x10000;

struct LoaderJob {
    explicit LoaderJob(const std::string& description = "")
        : board({.target = "ramloader", .description = description}) {
        param = MakeParam("ReadId,BlankCheck,Program,Verify,Erase,Security", "", 0, 0x200);
        param.IdMaker = 0x11;
    }
    ProgramResult Run(const std::string& op, const char* autoSeq = "") {
        std::memset(param.AutoSeq, 0, sizeof param.AutoSeq);
        std::memcpy(param.AutoSeq, autoSeq, std::min(std::strlen(autoSeq), sizeof param.AutoSeq));
        board.WriteParam(param);
        const ProgramResult r = RunOn(board, LOADER_PROGRAM, op, ImageData(image, kFlash));
        JobReset(board);
        return r;
    }
    Bytes Flash() const { return board.Read("/.board/ramloader.flash"); }
    void SetFlash(const Bytes& bytes) const { board.Write("/.board/ramloader.flash", bytes); }
    ramloader::Stats Stats() const {
        return ModelStats<ramloader::Stats>(board, "ramloader.stats");
    }

    TestBoard board;
    ParamBlock param;
    Bytes image = RandomBytes(kFlashSize, 11);
};

// BlankCheck, then ReadId on the connection it left: one synchronisation, one download.
TEST(Mcu16UartBootLoader, BlankCheckThenReadIdOneDownload) {
    LoaderJob job;
    const ProgramResult r = job.Run("0", "21");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    const ramloader::Stats s = job.Stats();
    EXPECT_EQ(s.syncs, 1u);
    EXPECT_EQ(s.downloads, 1u);
    EXPECT_EQ(s.handOvers, 1u);
    EXPECT_EQ(s.blankChecks, 1u);
    EXPECT_NE(r.out.find("OK,read Id \n"), std::string::npos);
}

// Erase powers the chip off, which clears the loader: Program downloads it again. Program
// covers the whole flash whatever the ParamBlock's area says (here 512 bytes).
TEST(Mcu16UartBootLoader, EraseProgramDownloadsTwice) {
    LoaderJob job;
    job.SetFlash(RandomBytes(kFlashSize, 12));
    const ProgramResult r = job.Run("0", "53");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(), job.image);
    const ramloader::Stats s = job.Stats();
    EXPECT_EQ(s.downloads, 2u);
    EXPECT_EQ(s.erases, 1u);
    EXPECT_EQ(s.blocksProgrammed, 128u);
    EXPECT_EQ(s.crcRefusals, 0u);
    EXPECT_TRUE(r.Has("145/100/")) << Text(r);
    EXPECT_EQ(IntMaskBits(job.board), 0u);
}

TEST(Mcu16UartBootLoader, VerifyReadsEveryBlock) {
    LoaderJob job;
    job.SetFlash(job.image);
    const ProgramResult r = job.Run("4");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Stats().blocksRead, 128u);
    EXPECT_TRUE(r.Has("145/100/")) << Text(r);
}

// The first block again with 0x01 at 0xFF0001 (the model takes it only with its CRC right); the
// chip protects its flash from reads once it has been reset.
TEST(Mcu16UartBootLoader, SecurityByteProtectsAfterTheReset) {
    LoaderJob job;
    const ProgramResult r = job.Run("6");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    Bytes expected(kFlashSize, 0xFF);
    std::copy(job.image.begin(), job.image.begin() + 512, expected.begin());
    expected[1] = 0x01;
    EXPECT_EQ(job.Flash(), expected);
    EXPECT_EQ(job.Stats().crcRefusals, 0u);

    const ProgramResult verify = job.Run("4");
    EXPECT_EQ(verify.status, 1) << Text(verify);
    EXPECT_EQ(job.board.FailInfo(), "4:000050-0000-0000\n") << "'P': protected";
}

struct Failure {
    const char* name = "";
    std::string description = "";
    std::string op = "";
    std::string failInfo = "";
    std::string text = "";  // the last text the PC saw ("" none)
    int32_t idMaker = 0x11;
};

class Mcu16UartBootLoaderFails : public ::testing::TestWithParam<Failure> {};

TEST_P(Mcu16UartBootLoaderFails, Line) {
    const Failure& f = GetParam();
    LoaderJob job(f.description);
    job.param.IdMaker = f.idMaker;
    Bytes held = job.image;
    held[0x1234] ^= 0x5A;
    job.SetFlash(held);
    const ProgramResult r = job.Run(f.op);
    ExpectFailure(r, job.board, f.failInfo, f.text);
}

INSTANTIATE_TEST_SUITE_P(Chip, Mcu16UartBootLoaderFails,
                         ::testing::Values(Failure{.name = "IdMakerDiffers",
                                                   .op = "1",
                                                   .failInfo = "1:000011-0022-0000\n",
                                                   .idMaker = 0x22},
                                           Failure{.name = "WrongSyncAnswer",
                                                   .description = "target.sync = 22\n",
                                                   .op = "1",
                                                   .failInfo = "1:000007-0007-0022\n",
                                                   .text = "Synchronous Failed !"},
                                           Failure{.name = "DownloadSumRefused",
                                                   .description = "target.fault = sum\n",
                                                   .op = "1",
                                                   .failInfo = "1:000000-0000-0000\n",
                                                   .text = "Synchronous Failed !"},
                                           Failure{.name = "LoaderNotReady",
                                                   .description = "target.fault = notready\n",
                                                   .op = "2",
                                                   .failInfo = "2:000001-0000-0030\n",
                                                   .text = "Synchronous Failed !"},
                                           // The stale byte is the ROM's 0x01 for the download.
                                           Failure{.name = "LoaderSilent",
                                                   .description = "target.fault = loader-silent\n",
                                                   .op = "5",
                                                   .failInfo = "5:000001-0001-00CC\n",
                                                   .text = "Communication error!"},
                                           Failure{.name = "CrcRefused",
                                                   .description = "target.fault = crc\n",
                                                   .op = "3",
                                                   .failInfo = "3:000043-0000-0000\n",
                                                   .text = "Synchronous Failed !"},
                                           Failure{.name = "NotBlank",
                                                   .op = "2",
                                                   .failInfo = "2:000042-0000-0000\n",
                                                   .text = "Synchronous Failed !"}),
                         [](const auto& info) { return std::string(info.param.name); });

// AUTO's blank-check retry: FailExit returns when the download inside BlankCheck is refused.
// The connection is not kept for a loader that never ran: the retry's Erase synchronises and
// downloads again, and fails for the same cause instead of talking to a ROM without a loader.
TEST(Mcu16UartBootLoader, RetryReconnectsAfterRefusedLoad) {
    LoaderJob job("target.fault = sum\n");
    job.param.BlankRetry = 5 << 1 | 1;
    const ProgramResult r = job.Run("0", "2");
    ExpectFailure(r, job.board, "5:000000-0000-0000\n", "Synchronous Failed !");
    EXPECT_EQ(job.Stats().syncs, 2u) << Text(r);
    EXPECT_EQ(job.Stats().erases, 0u);
}

// A project whose buffer ends short of the flash (or of the first block, for Security) is
// refused before a block goes out: the chip would get what an earlier job left in the buffer.
TEST(Mcu16UartBootLoader, ShortProjectIsRefused) {
    for (const char* op : {"3", "4", "6"}) {
        SCOPED_TRACE(op);
        LoaderJob job;
        const uint32_t held = std::string(op) == "6" ? 511 : kFlashSize - 1;
        Bytes buffer(kFlash + held, 0xFF);
        std::copy(job.image.begin(), job.image.begin() + held, buffer.begin() + kFlash);
        const ProgramResult r = RunFromProject(job.board, LOADER_PROGRAM, op, job.param, buffer);
        ExpectFailure(r, job.board, std::string(op) + ":Buffer data short\n", "");
        EXPECT_EQ(job.Stats().blocksProgrammed + job.Stats().blocksRead, 0u);
    }
}

// The expected byte, then the byte read.
TEST(Mcu16UartBootLoader, VerifyMismatchNamesBothBytes) {
    LoaderJob job;
    Bytes held = job.image;
    held[0x1234] ^= 0x5A;
    job.SetFlash(held);
    const ProgramResult r = job.Run("4");
    EXPECT_EQ(r.status, 1) << Text(r);
    char line[32];
    std::snprintf(line, sizeof line, "4:%06X-%04X-0000\n", job.image[0x1234], held[0x1234]);
    EXPECT_EQ(job.board.FailInfo(), line);
    EXPECT_EQ(job.Stats().blocksRead, 0x1234u / 512 + 1);
}

}  // namespace
