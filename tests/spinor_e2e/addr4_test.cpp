// nor_spi_addr4: one 64-MiB chip used in 4-byte address mode for every array access.
#include <gtest/gtest.h>

#include <filesystem>

#include "nor_job.h"
#include "nor_trace.h"
#include "random_bytes.h"

namespace {

constexpr const char* kOps = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect";

struct Addr4Job : NorJob {
    Addr4Job(uint32_t start, uint32_t end, const BoardSetup& extra = {})
        : NorJob(NOR_ADDR4, Setup(extra), kOps), chip(board) {
        param.AreaStart[0] = start;
        param.AreaLength[0] = end;
        param.IdMaker = 0xC2;
        param.IdDevice = 0x201A;
        chip.Erase(64u << 20);
    }
    static BoardSetup Setup(BoardSetup s) {
        s.target = "spinor";
        s.preset = "bank64m_otp";
        return s;
    }
    NorChip chip;
};

SparseImage At(uint32_t at, const Bytes& bytes) {
    SparseImage image;
    image.pieces[at] = bytes;
    return image;
}

// The frames on the wire, decoded by sigrok's spi decoder from the line trace: a start of
// 0x1000000 goes out as the address bytes 01 00 00 00; the erased second page is opened and
// closed without data. (Its spiflash decoder knows 3-byte addresses only.)
TEST(NorSpiAddr4, FourByteAddressesOnTheWire) {
    Addr4Job job(0x1000000, 0x1000200,
                 {.trace = {"GPH6", "SPICLK", "SPIMOSI", "SPIMISO"}, .traceFile = "/tmp/nor.vcd"});
    job.param.SpeedClass = 2;  // 1 MHz: sampled at 100 ns, the long waits decode quickly
    const char* kInput = "vcd:downsample=100";
    const Bytes page = RandomBytes(256, 3);
    ProgramResult r = job.Run("2", AreaImages({{0, At(0x1000000, page)}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    std::vector<std::string> frames = MosiFrames(job.board.TraceOf(r.pid), kInput);
    ASSERT_EQ(frames.size(), 8u) << ::testing::PrintToString(frames);
    EXPECT_EQ(frames[0], "06");
    EXPECT_EQ(frames[1], "B7");
    EXPECT_EQ(frames[2], "06");
    EXPECT_EQ(frames[3], "02 01 00 00 00 " + Hex(page));
    EXPECT_EQ(frames[4].substr(0, 2), "05") << "the status poll";
    EXPECT_EQ(frames[5], "06");
    EXPECT_EQ(frames[6], "02 01 00 01 00") << "no data for an erased page";
    EXPECT_EQ(frames[7], "E9");

    r = job.Run("4", AreaImages({{0, At(0x1000000, page)}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    const std::string verify = job.board.TraceOf(r.pid);
    frames = MosiFrames(verify, kInput);
    ASSERT_EQ(frames.size(), 5u) << ::testing::PrintToString(frames);
    EXPECT_EQ(frames[0], "B7");
    EXPECT_EQ(frames[1], "0B 01 00 00 00 00 " + Hex(Bytes(512, 0xFF)))
        << "fast read: four address bytes and the dummy";
    EXPECT_EQ(frames[2], "E9");
    EXPECT_EQ(frames[3], "05 FF") << "the status register";
    EXPECT_EQ(frames[4], "2B FF") << "the security register";
}

// Erase, BlankCheck, Program and Verify in one AUTO run over an area across the first 16 MiB,
// then Read with the ConfigBlock of the status and security registers.
TEST(NorSpiAddr4, AutoAcrossSixteenMiBThenRead) {
    constexpr uint32_t kStart = 0xFFFF00, kEnd = 0x1000300;
    Addr4Job job(kStart, kEnd);
    job.chip.Put(0xFFF000, RandomBytes(0x2000, 1));
    const Bytes image = RandomBytes(kEnd - kStart, 2);
    job.SetAuto("6524");
    ProgramResult r = job.Run("0", AreaImages({{0, At(kStart, image)}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(job.chip.Get(kStart, image.size()), image), "same");
    job.param.ParamWords[0] = 0xFF;
    job.param.ParamWords[1] = 0xFF;
    r = job.Run("3");
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(r.readBack, image);
    ASSERT_EQ(r.blocks.size(), 2u);
    EXPECT_EQ(r.blocks[1][0], 0x00) << "status register";
    EXPECT_EQ(r.blocks[1][1], 0x00) << "security register";
}

// Its BlankCheck takes the AUTO blank-check retry; a mismatching ID reports the 16-bit code.
TEST(NorSpiAddr4, BlankCheckRetryAndIdMismatch) {
    Addr4Job job(0x2000000, 0x2001000);
    job.chip.Put(0x2000800, {0x00});
    job.SetAuto("5");
    job.param.BlankRetry = 1 | (6 << 1);
    ProgramResult r = job.Run("0");
    EXPECT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(Count(r.out, "---blank verify ---"), 2);
    EXPECT_EQ(job.chip.Get(0x2000800, 1), Bytes{0xFF}) << "the Erase in between ran";

    job.param.IdDevice = 0x2019;
    r = job.Run("1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error: read ID error mfg:c2, dev:201a,"), std::string::npos) << r.out;
    EXPECT_EQ(job.board.FailInfo(), "1:000000-00C2-201A\n");
}

}  // namespace
