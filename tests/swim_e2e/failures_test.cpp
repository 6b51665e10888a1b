// mcu8_swim's failures: the line the PC is sent, the FailInfo triple and the exit status, one
// row per fault of the chip or the parameter block.
#include <gtest/gtest.h>

#include "swim_job.h"

namespace {

struct Failure {
    const char* name;
    const char* preset;
    const char* board;  // board description lines ("" none)
    bool chip;          // a chip in the socket
    int op;
    const char* text;      // the text record sent before the failure ("" none)
    const char* failInfo;  // the FailInfo line
    void (*setUp)(SwimJob&);
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

void None(SwimJob&) {}
void DirtyByte(SwimJob& j) {
    Bytes f(j.preset.flashBytes, 0);
    f[7] = 0x5A;
    j.SetFlash(f);
}
void WrongByte(SwimJob& j) {
    Bytes f = j.flashImage;
    f[5] = static_cast<uint8_t>(~f[5]);
    j.SetFlash(f);
    j.SetEeprom(j.eepromImage);
}
void OptionValue(SwimJob& j) {
    j.param.ConfigBlock[2] = 0x12;
}
void ProtectOnly(SwimJob& j) {
    j.param.ConfigBlock[0] = 0x80;
}
void BootCodeProtected(SwimJob& j) {
    j.SetOption(0x4801, 1);  // the first page (64 bytes) is write-protected
    j.SetOption(0x4802, 0xFE);
}
void BlockZero(SwimJob& j) {
    j.param.ParamWords[1] = 0;
}
void Block256(SwimJob& j) {
    j.param.ParamWords[1] = 256;
}
void PartBlock(SwimJob& j) {
    j.param.AreaLength[0] = 8192 - 32;
}

std::string Expected(const Failure& f) {
    return std::string(f.failInfo) + "\n";
}

const Failure kFailures[] = {
    {"NoTarget", "flash8k", "", false, kOpRead, "No CMD ACK", "2:000000-0002-0000", None},
    // No synthesizer clock: the engine sends no bit, and the bit-done wait gives up.
    {"NoClock", "flash8k", "synth.silent = 1", true, kOpProgram, "SWIM Bit Error",
     "1:000000-0001-0000", None},
    {"ByteNacked", "flash8k", "target.fault = nack-byte", true, kOpRead, "No Byte ACK",
     "2:000000-0002-0000", None},
    {"NoDataForByteRead", "flash8k", "target.fault = mute-read", true, kOpErase, "Read Byte Error",
     "4:000000-0002-0001", None},
    {"NoDataForBlockRead", "flash8k", "target.fault = mute-read", true, kOpRead, "Read ACK Error",
     "2:000000-0000-0001", None},
    {"NoDataForVerify", "flash8k", "target.fault = mute-read", true, kOpVerify, "Read ACK Error",
     "3:008000-0000-0001", None},
    {"VerifyMismatch", "flash8k", "", true, kOpVerify, "Verify Error", "", WrongByte},
    {"NotBlank", "flash8k", "", true, kOpBlankCheck, "Blank Error", "5:000007-005A-0000",
     DirtyByte},
    {"OptionReadBackWrong", "flash8k", "target.fault = option-stuck", true, kOpOptionBytes, "",
     "6:000000-0000-0000", OptionValue},
    {"RopNotTaken", "flash8k", "target.fault = option-stuck", true, kOpOptionBytes, "ROP Error",
     "6:000000-0000-0000", ProtectOnly},
    // WR_PG_DIS with PUL and HVOFF: the block is refused and the poll stops at once.
    {"ProtectedBlock", "flash8k", "", true, kOpProgram, "", "1:000000-0000-0043",
     BootCodeProtected},
    {"BlockSizeZero", "flash8k", "", true, kOpRead, "", "2:Block size out of range", BlockZero},
    {"BlockSize256", "flash8k", "", true, kOpProgram, "", "1:Block size out of range", Block256},
    {"AreaNotWholeBlocks", "flash8k", "", true, kOpProgram, "", "1:Area length not whole blocks",
     PartBlock},
};

class SwimFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(SwimFailure, ReportsItsLine) {
    const Failure& f = GetParam();
    SwimJob job(f.preset, std::string(f.board) + "\n", f.chip);
    f.setUp(job);
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << r.out;
    if (*f.failInfo) {
        EXPECT_EQ(job.board.FailInfo(), Expected(f));
    }
    if (*f.text) {
        EXPECT_TRUE(r.Has(std::string("139/0/") + f.text)) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Swim, SwimFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

TEST(Mcu8Swim, VerifyNamesOffsetByteReadAndByteWanted) {
    SwimJob job;
    WrongByte(job);
    const ProgramResult r = job.Run(kOpVerify);
    ASSERT_EQ(r.status, 1);
    char want[40];
    std::snprintf(want, sizeof want, "3:000005-%04X-%04X\n",
                  static_cast<uint8_t>(~job.flashImage[5]), job.flashImage[5]);
    EXPECT_EQ(job.board.FailInfo(), want);
}

// A chip whose block programming outlasts the 4 ms wait: the poll waits for the end of
// programming instead of taking a status without EOP for done.
TEST(Mcu8Swim, SlowBlockProgrammingIsWaitedFor) {
    SwimJob job("flash8k-slow");
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(job.Flash(), job.flashImage);
    EXPECT_EQ(job.Eeprom(), job.eepromImage);
    EXPECT_EQ(job.Nacks(), 0u) << "no write met a busy chip";
}

// A block write that never ends: the status (PUL, no EOP, no HVOFF) is not taken for done,
// and the 40001st read of FLASH_IAPSR fails with the block's offset and that status. Before
// the polls: SwimInit (7 frames), DM_CSR2 and the two keys (6 each), FLASH_CR2 and NCR2 (6
// each), the block write (WOTF, count, 3 address bytes, 64 data bytes); each poll is 5.
TEST(Mcu8Swim, StatusPollGivesUpAtThe40001stRead) {
    SwimJob job("flash8k", "target.fault = flash-stuck\n");
    job.param.ParamWords[0] = 1;  // no EEPROM
    job.param.AreaLength[0] = 64;
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(job.board.FailInfo(), "1:000000-0000-0002\n");
    EXPECT_EQ(job.HostFrames(), 7u + 3 * 6 + 2 * 6 + 69 + 5 * 40001);
}

}  // namespace
