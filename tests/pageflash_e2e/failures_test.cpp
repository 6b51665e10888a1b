// pageflash_spi_264's failures: the FailInfo line, the text the PC is sent and the exit status,
// one row per fault of the chip or the parameter block.
#include <gtest/gtest.h>

#include "pageflash_job.h"
#include "pcpeer.h"
#include "random_bytes.h"

namespace {

struct Failure {
    const char* name;
    const char* board;  // board description lines ("" none)
    bool chip;          // a chip in the socket
    int op;
    const char* text;      // the text record sent before the failure ("" none)
    const char* failInfo;  // the FailInfo line
    void (*setUp)(PageFlashJob&);
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

void None(PageFlashJob&) {}
void WrongDevice(PageFlashJob& j) {
    j.param.IdDevice = 0x25;
}
void WrongByte(PageFlashJob& j) {
    Bytes chip = j.image;
    chip[1000] = 0x12;
    j.image[1000] = 0x34;
    j.SetArray(chip);
}
void DirtyByte(PageFlashJob& j) {
    Bytes chip(dataflash::ArrayBytes(j.preset), 0xFF);
    chip[300000] = 0x00;
    j.SetArray(chip);
}
void PartPage(PageFlashJob& j) {
    j.param.AreaLength[0] = 3 * 264 + 1;
}
void PastTheErasedBlocks(PageFlashJob& j) {
    j.param.AreaLength[0] = 2049 * 264;
}

// Status bytes: density 0111 in bits 5-2, bit 1 once the protection is on, bit 0 for
// 256-byte pages, bit 7 when ready.
const Failure kFailures[] = {
    // Every MISO bit reads 1 without a chip: the page-size bit too.
    {"NoChip", "", false, kOpReadId, "Page size is 256 byte", "1:000001-00FF-0001", None},
    {"IdMismatch", "", true, kOpReadId, "", "1:000000-001F-0024", WrongDevice},
    {"VerifyMismatch", "", true, kOpVerify, "", "4:0003E8-0012-0034", WrongByte},
    {"NotBlank", "", true, kOpBlankCheck, "", "6:0493E0-0000-00FF", DirtyByte},
    {"StuckProgram", "target.stuck = program", true, kOpProgram, "", "2:000001-001E-0001", None},
    {"StuckErase", "target.stuck = erase", true, kOpErase, "", "5:000000-001E-0000", None},
    {"PartPage", "", true, kOpProgram, "", "2:Area length not whole pages", PartPage},
    {"EraseShort", "", true, kOpErase, "", "5:Area length beyond the erased blocks",
     PastTheErasedBlocks},
};

class PageFlashFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(PageFlashFailure, ReportsItsLine) {
    const Failure& f = GetParam();
    PageFlashJob job("dataflash4m", std::string(f.board) + "\n", f.chip);
    f.setUp(job);
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(job.board.FailInfo(), std::string(f.failInfo) + "\n");
    if (*f.text) {
        EXPECT_TRUE(r.Has(std::string("139/0/") + f.text)) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Page, PageFlashFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

// A chip set to 256-byte pages fails every operation at power-on.
TEST(PageFlash, PageSize256FailsEveryOperation) {
    PageFlashJob job("dataflash4m", "target.pagesize = 256\n");
    for (int op = kOpReadId; op <= kOpVerifySecReg; ++op) {
        SCOPED_TRACE(op);
        const ProgramResult r = job.Run(op);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.Has("139/0/Page size is 256 byte"));
        EXPECT_EQ(job.board.FailInfo(), std::to_string(op) + ":000001-009D-0001\n");
    }
    EXPECT_EQ(job.Array(), Bytes(dataflash::ArrayBytes(job.preset), 0xFF)) << "nothing written";
}

// The identification's codes on the LCD, and a part page refused before any traffic.
TEST(PageFlash, FailureSideEffects) {
    PageFlashJob job;
    WrongDevice(job);
    ASSERT_EQ(job.Run(kOpReadId).status, 1);
    const auto lines = pcpeer::Peer(job.board.Root()).LcdLines();
    EXPECT_EQ(lines[1].substr(0, 2), "1F") << lines[1];
    EXPECT_EQ(lines[1].substr(4, 2), "24") << lines[1];

    PageFlashJob part;
    PartPage(part);
    ASSERT_EQ(part.Run(kOpProgram).status, 1);
    EXPECT_EQ(part.Counters().frames, 0u);
    EXPECT_EQ(part.Counters().powerUps, 0u);
}

}  // namespace
