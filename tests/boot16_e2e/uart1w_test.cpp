// mcu16_uart1w run as the control program starts it, against the single-wire boot-ROM model:
// the chip's memories, the model's counts, the records and the FailInfo line.
#include <gtest/gtest.h>

#include <algorithm>

#include "uart1w_job.h"

namespace {

Uart1wJob Job(const std::string& description = "") {
    return Uart1wJob(UART1W_PROGRAM, description);
}

// BlankCheck, Program and Verify of code and data flash in one AUTO run. BlankCheck checks the
// ParamBlock's range and leaves it alone: the Program and Verify after it still cover 64 KiB.
TEST(Mcu16Uart1w, BlankProgramVerifyParamRange) {
    Uart1wJob job = Job();
    const ProgramResult r = job.Run("0", "234");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Code(), job.CodeImage());
    EXPECT_EQ(job.Data(), job.DataImage());
    const uart1w::Stats s = job.Stats();
    EXPECT_EQ(s.blankStart, 0u);
    EXPECT_EQ(s.blankEnd, kCode64k - 1);
    EXPECT_EQ(s.entries, 3u) << "each handler connects";
    EXPECT_EQ(s.programFrames, (kCode64k + kDataFlashSize) / 256);
    EXPECT_EQ(s.verifyFrames, (kCode64k + kDataFlashSize) / 256);
    EXPECT_TRUE(r.Has("145/100/")) << Text(r);
    EXPECT_EQ(IntMaskBits(job.board), 0u) << "unmasked after each group of frames";
    EXPECT_NE(r.out.find("\t\t---- program flash ok ----\n"), std::string::npos);
}

// 00 7F FF: the last address 0x7FFF, 32 KiB in 32 blocks. The model takes the last data frame
// only with ETX (an ETB there is refused with a parameter error).
TEST(Mcu16Uart1w, ParamBytesGiveTheEndSizeAndBlockCount) {
    Uart1wJob job = Job("target.preset = code32k\n");
    job.SetEnd(0x7FFF);
    job.Flash(RandomBytes(0x8000, 5), RandomBytes(kDataFlashSize, 6));
    const ProgramResult r = job.Run("0", "534");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Stats().blockErases, 32u + 4u);
    EXPECT_EQ(job.Code(), job.CodeImage(0x8000));
    EXPECT_EQ(job.Stats().programFrames, (0x8000 + kDataFlashSize) / 256);
}

TEST(Mcu16Uart1w, TwoReadIdsConnectOnceAndSendTheSignature) {
    Uart1wJob job = Job();
    const ProgramResult r = job.Run("0", "11");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Stats().entries, 1u);
    EXPECT_EQ(job.Stats().signatures, 2u);
    // Maker, device, "SW16-64K  ", the code and data flash ends, the firmware version.
    const std::string first = "107F00535731362D36344B", second = "2020FFFF00FF1F0F010000";
    EXPECT_EQ(Texts(r), (std::vector<std::string>{first, second, first, second}));
    EXPECT_NE(r.out.find("OK,read Id \n"), std::string::npos);
}

TEST(Mcu16Uart1w, EraseThenBlankCheck) {
    Uart1wJob job = Job();
    job.Flash(RandomBytes(kCode64k, 3), RandomBytes(kDataFlashSize, 4));
    const ProgramResult r = job.Run("0", "52");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Code(), Bytes(kCode64k, 0xFF));
    EXPECT_EQ(job.Data(), Bytes(kDataFlashSize, 0xFF));
    EXPECT_EQ(job.Stats().blockErases, 64u + 4u);
    EXPECT_EQ(job.Stats().blankEnd, kCode64k - 1);
}

// ConfigBlock byte 0 = 0 sends the flag byte 0xE9: block erase, programming and boot-cluster
// rewrite forbidden from the next reset on, which the next handler's power-up brings.
TEST(Mcu16Uart1w, SecurityFlagsForbidEraseAfterTheReset) {
    Uart1wJob job = Job();
    job.param.ConfigBlock[0] = 0x00;
    const ProgramResult r = job.Run("0", "65");
    EXPECT_EQ(r.status, 1) << Text(r);
    EXPECT_EQ(job.Stats().lastFlags, 0xE9u);
    EXPECT_EQ(job.board.FailInfo(), "5:000010-0000-0000\n") << "protect error";
    EXPECT_EQ(Texts(r).back(), "Synchronous Failed !");
    EXPECT_EQ(job.Stats().blockErases, 0u);
}

// Security once connected by ReadId does not connect again; Security after a handler that
// switched the chip off (Erase) does.
TEST(Mcu16Uart1w, SecurityConnectsOnlyIfNotConnected) {
    for (const char* seq : {"16", "56"}) {
        SCOPED_TRACE(seq);
        Uart1wJob job = Job();
        job.param.ConfigBlock[0] = 0xFF;
        const ProgramResult r = job.Run("0", seq);
        ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
        EXPECT_EQ(job.Stats().securitySets, 1u);
        EXPECT_EQ(job.Stats().lastFlags, 0xFFu);
        EXPECT_EQ(job.Stats().entries, std::string(seq) == "16" ? 1u : 2u);
    }
}

// More than 255 blocks: every one of them is erased.
TEST(Mcu16Uart1w, EraseTakesMoreThan255Blocks) {
    Uart1wJob job = Job("target.preset = code384k\n");
    job.SetEnd(384 * 1024 - 1);
    job.Flash(Bytes(384 * 1024, 0x00), Bytes(kDataFlashSize, 0x00));
    const ProgramResult r = job.Run("5");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Stats().blockErases, 384u + 4u);
    EXPECT_EQ(job.Code(), Bytes(384 * 1024, 0xFF));
}

struct Failure {
    const char* name = "";
    std::string description = "";
    std::string op = "";
    std::string failInfo = "";
    std::string text = "";     // the last text the PC saw ("" none)
    bool oldContents = false;  // the chip holds other data than the buffer
    uint32_t end = kCode64k - 1;
    int32_t idDevice = 0x7F;
};

class Mcu16Uart1wFails : public ::testing::TestWithParam<Failure> {};

TEST_P(Mcu16Uart1wFails, Line) {
    const Failure& f = GetParam();
    Uart1wJob job = Job(f.description);
    job.SetEnd(f.end);
    job.param.IdDevice = f.idDevice;
    if (f.oldContents) job.Flash(RandomBytes(kCode64k, 9), RandomBytes(kDataFlashSize, 10));
    const ProgramResult r = job.Run(f.op);
    ExpectFailure(r, job.board, f.failInfo, f.text);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, Mcu16Uart1wFails,
    ::testing::Values(
        // Maker 0x10 and device 0x7F read; the ParamBlock wants device 0x55.
        Failure{.name = "SignatureMismatch",
                .op = "1",
                .failInfo = "1:000010-007F-0000\n",
                .text = "2020FFFF00FF1F0F010000",  // the signature's second half
                .idDevice = 0x55},
        Failure{.name = "SilentChip",
                .description = "target.fault = silent\n",
                .op = "1",
                .failInfo = "1:000001-0000-0000\n",
                .text = "Communication error!"},
        Failure{.name = "DataFrameRefused",
                .op = "3",
                .failInfo = "3:000003-0002-0000\n",
                .oldContents = true},
        Failure{.name = "VerifyMismatch",
                .op = "4",
                .failInfo = "4:00000F-0000-0000\n",
                .text = "Synchronous Failed !",
                .oldContents = true},
        Failure{.name = "NotBlank",
                .op = "2",
                .failInfo = "2:00001B-0000-0000\n",
                .text = "Synchronous Failed !",
                .oldContents = true},
        // Walks in pairs of 256-byte frames would never end: refused before any traffic.
        Failure{.name = "ProgramSizeNotWholePairs",
                .op = "3",
                .failInfo = "3:007F01-0200-0000\n",
                .text = "Code size error!",
                .end = 0x7F00},
        Failure{.name = "VerifySizeNotWholePairs",
                .op = "4",
                .failInfo = "4:000101-0200-0000\n",
                .text = "Code size error!",
                .end = 0x100}),
    [](const auto& info) { return std::string(info.param.name); });

// A project whose buffer ends short of the code flash is refused before a data frame goes
// out: the chip would get what an earlier job left in the buffer.
TEST(Mcu16Uart1w, ShortProjectIsRefused) {
    for (const char* op : {"3", "4"}) {
        SCOPED_TRACE(op);
        Uart1wJob job = Job();
        const Bytes buffer(job.image.begin(), job.image.begin() + kCode64k - 1);
        const ProgramResult r = RunFromProject(job.board, UART1W_PROGRAM, op, job.param, buffer);
        ExpectFailure(r, job.board, std::string(op) + ":Buffer data short\n", "");
        EXPECT_EQ(job.Stats().programFrames + job.Stats().verifyFrames, 0u);
    }
}

// AUTO's blank-check retry: FailExit returns, and a silent chip costs BlankCheck one receive
// budget instead of one for every byte it would have read; the retry's Erase then waits once
// more and fails for good.
TEST(Mcu16Uart1w, RetriedBlankCheckWaitsOnceForASilentChip) {
    Uart1wJob job = Job("target.fault = silent\n");
    job.param.BlankRetry = 5 << 1 | 1;
    const ProgramResult r = job.Run("0", "2");
    ExpectFailure(r, job.board, "5:000001-0000-0000\n", "Communication error!");
    const std::vector<std::string> texts = Texts(r);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Communication error!"), 2) << Text(r);
    EXPECT_TRUE(r.Has("130/1/5")) << Text(r);
}

TEST(Mcu16Uart1w, RefusedSizeTouchesNoChip) {
    Uart1wJob job = Job();
    job.SetEnd(0x7F00);
    EXPECT_EQ(job.Run("3").status, 1);
    EXPECT_EQ(job.Stats().entries, 0u);
}

}  // namespace
