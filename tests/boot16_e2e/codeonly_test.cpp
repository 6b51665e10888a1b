// mcu16_uart1w_codeonly against the single-wire boot-ROM model: code flash only, at the rate
// UART1 makes of 235000 bit/s (240385) while the chip runs at 250000, ReadId ahead of every
// handler but BlankCheck, and the supplies left on.
#include <gtest/gtest.h>

#include "pcpeer.h"
#include "uart1w_job.h"

namespace {

Uart1wJob Job(const std::string& description = "") {
    return Uart1wJob(CODEONLY_PROGRAM, description);
}

TEST(Mcu16Uart1wCodeOnly, ProgramVerifyCodeFlashFastRate) {
    Uart1wJob job = Job();
    const ProgramResult r = job.Run("0", "34");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Code(), job.CodeImage());
    EXPECT_EQ(job.Data(), Bytes(kDataFlashSize, 0xFF)) << "the data flash is left alone";
    const uart1w::Stats s = job.Stats();
    EXPECT_EQ(s.rateSets, 2u);
    EXPECT_EQ(s.signatures, 2u) << "each handler begins with ReadId";
    EXPECT_EQ(s.programFrames, kCode64k / 256);
    EXPECT_EQ(s.verifyFrames, kCode64k / 256);
    EXPECT_TRUE(Texts(r).empty()) << "no signature texts";
    EXPECT_EQ(r.out.find("---- program flash ok"), std::string::npos);
    EXPECT_NE(r.out.find("\t\t---- program end ----\n"), std::string::npos);
}

TEST(Mcu16Uart1wCodeOnly, EraseStillErasesTheFourDataBlocks) {
    Uart1wJob job = Job();
    job.Flash(RandomBytes(kCode64k, 3), RandomBytes(kDataFlashSize, 4));
    const ProgramResult r = job.Run("5");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Code(), Bytes(kCode64k, 0xFF));
    EXPECT_EQ(job.Data(), Bytes(kDataFlashSize, 0xFF));
    EXPECT_EQ(job.Stats().blockErases, 64u + 4u);
}

TEST(Mcu16Uart1wCodeOnly, TheSuppliesStayOn) {
    Uart1wJob job = Job();
    const ProgramResult r = job.Run("2", "", true);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    pcpeer::Peer pc(job.board.Root());
    for (int channel = 0; channel < 3; ++channel) EXPECT_TRUE(pc.Supply(channel).on) << channel;
    JobReset(job.board);
}

// A signature that is not the ParamBlock's fails Program, Verify, Erase and Security, which
// run ReadId first; BlankCheck only connects.
TEST(Mcu16Uart1wCodeOnly, SignatureFirstExceptBlankCheck) {
    for (const char* op : {"3", "4", "5", "6"}) {
        SCOPED_TRACE(op);
        Uart1wJob job = Job();
        job.param.IdDevice = 0x55;
        const ProgramResult r = job.Run(op);
        EXPECT_EQ(r.status, 1) << Text(r);
        EXPECT_EQ(job.board.FailInfo(), std::string(op) + ":000010-007F-0000\n");
        EXPECT_EQ(job.Stats().blockErases + job.Stats().programFrames, 0u);
    }
    Uart1wJob job = Job();
    job.param.IdDevice = 0x55;
    const ProgramResult r = job.Run("2");
    EXPECT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.Stats().signatures, 0u);
}

// A write or compare error shows in ST2 of a data frame's reply: caught with the program's
// (0, 0, 0).
TEST(Mcu16Uart1wCodeOnly, FrameErrorsInSt2FailTheOperation) {
    for (const char* op : {"3", "4"}) {
        SCOPED_TRACE(op);
        Uart1wJob job = Job();
        job.Flash(RandomBytes(kCode64k, 7), Bytes(kDataFlashSize, 0xFF));
        const ProgramResult r = job.Run(op);
        EXPECT_EQ(r.status, 1) << Text(r);
        EXPECT_EQ(job.board.FailInfo(), std::string(op) + ":000000-0000-0000\n");
        ASSERT_FALSE(Texts(r).empty());
        EXPECT_EQ(Texts(r).back(), "Synchronous Failed !");
    }
}

// The board sends at 240385 bit/s. A chip 5.0 % faster still talks with it; at 5.4 % the
// board's UART, sampling each bit in its middle, loses the chip's replies.
TEST(Mcu16Uart1wCodeOnly, TheRateToleranceOfTheLink) {
    struct Case {
        double chipRate;
        int status;
        const char* failInfo;
    };
    for (const Case& c : {Case{240385 * 1.050, 5, ""}, Case{240385 * 1.054, 1, "1:"}}) {
        SCOPED_TRACE(c.chipRate);
        Uart1wJob job =
            Job("target.rates = 115200, " + std::to_string(c.chipRate) + ", 500000, 1000000\n");
        const ProgramResult r = job.Run("1");
        EXPECT_EQ(r.status, c.status) << Text(r);
        EXPECT_EQ(job.Stats().resets, 1u) << "the chip heard the reset frame";
        if (c.status != 5) {
            EXPECT_EQ(job.board.FailInfo().substr(0, 2), c.failInfo);
            EXPECT_EQ(Texts(r).back(), "Communication error!");
        }
    }
}

}  // namespace
