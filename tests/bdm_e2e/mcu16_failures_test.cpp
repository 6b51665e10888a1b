// The 16-bit BDM programs' failures: the FailInfo line and the exit status, one row per fault
// of the chip, the board or the parameter block.
#include <gtest/gtest.h>

#include "bdm_job.h"
#include "random_bytes.h"

namespace {
using sim::bdm::Memory;

void Paged(BdmJob& j) {
    j.param.ParamBytes[0] = 0x7F;
    j.param.ParamBytes[3] = 2;
    j.param.ParamWords[0] = 0xFF0F;
    j.param.AreaLength[0] = 0x10800;
}
void Linear(BdmJob& j) {
    j.param.ParamBytes[0] = 15;
    j.param.ParamWords[0] = 0x600;
    j.param.AreaLength[0] = 0x40000;
}

struct Failure {
    const char* name;
    bool paged;
    const char* board;  // board description lines
    bool chip;
    int op;
    const char* failInfo;  // "" when only the exit status is checked
    void (*setUp)(BdmJob&);
    bool noCommands = false;  // the chip saw no memory command
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

void None(BdmJob&) {}
// The chip holds the image but one byte; the paged block is at 0x7F0000, its data flash at
// 0x100000; the linear EEPROM at 0x400, its last page at 0x3C000.
void HoldsImage(BdmJob& j) {
    const bool paged = j.preset.name == "paged";
    if (paged) {
        j.SetProgram(0x7F0000, Bytes(j.image.begin(), j.image.begin() + 0x10000));
        j.SetData(0x100000, Bytes(j.image.begin() + 0x10000, j.image.end()));
    } else {
        j.SetData(0x400, Bytes(j.image.begin() + 0x400, j.image.begin() + 0x600));
        j.SetProgram(0x3C000, Bytes(j.image.begin() + 0x3C000, j.image.end()));
    }
    j.SetProgram(paged ? 0x7FFF0F : 0x3FF0F, {0xFE});
}
void WrongProgramByte(BdmJob& j) {
    HoldsImage(j);
    j.SetProgram(0x7F1234, {static_cast<uint8_t>(~j.image[0x1234])});
}
void WrongEepromByte(BdmJob& j) {
    HoldsImage(j);
    j.SetData(0x411, {static_cast<uint8_t>(~j.image[0x411])});
}
void DirtyProgramWord(BdmJob& j) {
    j.SetProgram(j.preset.name == "paged" ? 0x7F0011 : 0x3C001, {0x5A});
}
void DirtyDataWord(BdmJob& j) {
    j.SetData(j.preset.name == "paged" ? 0x100020 : 0x400, {0xA5});
}
void AboveBuffer(BdmJob& j) {
    j.param.ParamBytes[0] = 0x40;
    j.param.ParamBytes[3] = 0;
    j.param.AreaLength[0] = 0x400000;
}
void LengthNotBlocks(BdmJob& j) {
    j.param.AreaLength[0] = 0x10400;
}
void SecurityOffsetWrong(BdmJob& j) {
    j.param.ParamWords[0] = 0xFF0E;
}
void DataBeyondBlock(BdmJob& j) {
    j.param.ParamBytes[3] = 65;
    j.param.AreaLength[0] = 0x10000 + 65 * 0x400;
}
// Block 0x3F is written, but no page of the window shows it.
void PagesNotWritten(BdmJob& j) {
    j.param.ParamBytes[0] = 0x3F;
    j.param.ParamBytes[1] = 0x40;
    j.param.ParamBytes[2] = 0x7F;
    j.param.ParamBytes[3] = 0;
    j.param.ParamWords[0] = 0x1FF0F;
    j.param.AreaLength[0] = 0x20000;
}
void LinearShort(BdmJob& j) {
    j.param.AreaLength[0] = 0x3F000;
}
void EepromPartPhrase(BdmJob& j) {
    j.param.ParamWords[0] = 0x404;
}
void EepromOverlapsFlash(BdmJob& j) {
    j.param.ParamBytes[0] = 0;
}

const Failure kFailures[] = {
    {"NoSyncAnswer", true, "target.fault = no-sync", true, kOpProgram, "1:000000-0000-0000", None,
     true},
    {"NoSyncAnswerLinear", false, "target.fault = no-sync", true, kOpVerify, "3:000000-0000-0000",
     None, true},
    {"EmptySocket", true, "", false, kOpBlankCheck, "4:000000-0000-0000", None},
    {"VerifyProgramByte", true, "", true, kOpVerify, "", WrongProgramByte},
    {"VerifyEepromByte", false, "", true, kOpVerify, "", WrongEepromByte},
    {"BlankProgram", true, "", true, kOpBlankCheck, "4:000010-FFFFFF5A-00FF", DirtyProgramWord},
    {"BlankDataFlash", true, "", true, kOpBlankCheck, "4:010020-FFFFA5FF-00FF", DirtyDataWord},
    {"BlankEepromLinear", false, "", true, kOpBlankCheck, "4:000400-FFFFA5FF-FFFFFFFF",
     DirtyDataWord},
    {"BlankProgramLinear", false, "", true, kOpBlankCheck, "4:03C000-FFFFFF5A-00FF",
     DirtyProgramWord},
    {"ReadyNeverComes", true, "bdm.fault = no-ready", true, kOpRead, "2:000000-0000-0000", None},
    {"PhraseNeverDone", true, "target.fault = flash-stuck", true, kOpProgram, "1:000000-0000-0000",
     None},
    {"UnsecureNeverDone", false, "target.fault = flash-stuck", true, kOpErase, "5:000000-0000-0000",
     None},
    {"SecurityNeverDone", false, "target.fault = flash-stuck", true, kOpSecurity,
     "6:000000-0000-0000", None},
    {"ImageAboveBuffer", true, "", true, kOpProgram, "1:Image exceeds buffer", AboveBuffer, true},
    {"LengthNotBlocks", true, "", true, kOpVerify, "3:Image length does not match the blocks",
     LengthNotBlocks, true},
    {"SecurityOffsetWrong", true, "", true, kOpProgram,
     "1:Security byte not in the configuration field", SecurityOffsetWrong, true},
    {"DataBeyondBlock", true, "", true, kOpProgram, "1:Data flash beyond its block",
     DataBeyondBlock, true},
    {"PagesNotWritten", true, "", true, kOpRead, "2:Blocks and pages do not match", PagesNotWritten,
     true},
    {"LinearLengthShort", false, "", true, kOpProgram, "1:Image length does not match the pages",
     LinearShort, true},
    {"EepromPartPhrase", false, "", true, kOpProgram, "1:EEPROM not in whole phrases",
     EepromPartPhrase, true},
    {"EepromOverlapsFlash", false, "", true, kOpRead, "2:EEPROM overlaps the program flash",
     EepromOverlapsFlash, true},
};

class Mcu16Failure : public ::testing::TestWithParam<Failure> {};

TEST_P(Mcu16Failure, ReportsItsLine) {
    const Failure& f = GetParam();
    BdmJob job(f.paged ? PAGED_PATH : LINEAR_PATH, f.paged ? "paged" : "linear",
               std::string(f.board) + "\n", f.chip);
    (f.paged ? Paged : Linear)(job);
    job.image = RandomBytes(static_cast<size_t>(job.param.AreaLength[0]), 11);
    f.setUp(job);
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << Text(r);
    if (*f.failInfo) {
        EXPECT_EQ(job.board.FailInfo(), std::string(f.failInfo) + "\n");
    }
    if (f.noCommands) {
        EXPECT_EQ(job.Counts().commands, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Bdm16, Mcu16Failure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

// Verify names the image offset, the byte read and the byte wanted.
TEST(Mcu16BdmFailures, VerifyTriplesOfBothPrograms) {
    for (const bool paged : {true, false}) {
        SCOPED_TRACE(paged ? "paged" : "linear");
        BdmJob job(paged ? PAGED_PATH : LINEAR_PATH, paged ? "paged" : "linear");
        (paged ? Paged : Linear)(job);
        job.image = RandomBytes(static_cast<size_t>(job.param.AreaLength[0]), 11);
        (paged ? WrongProgramByte : WrongEepromByte)(job);
        ASSERT_EQ(job.Run(kOpVerify).status, 1);
        const int at = paged ? 0x1234 : 0x411;
        char want[40];
        std::snprintf(want, sizeof want, "3:%06X-%04X-%04X\n", at,
                      static_cast<uint8_t>(~job.image[at]), job.image[at]);
        EXPECT_EQ(job.board.FailInfo(), want);
    }
}

// The linear program sets the clock one step above the one it measured; on a 1 MHz chip that
// step is 10 %: its receive cells come sooner than the chip can shift out the next bit, and
// Verify fails instead of passing.
TEST(Mcu16BdmFailures, ClockSetFasterThanMeasuredFails) {
    BdmJob job(LINEAR_PATH, "linear", "target.clock = 1000000\n");
    Linear(job);
    job.image = RandomBytes(0x40000, 12);
    HoldsImage(job);
    const ProgramResult r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 1) << Text(r);
    EXPECT_GT(job.Counts().lostEdges, 0u);
}

}  // namespace
