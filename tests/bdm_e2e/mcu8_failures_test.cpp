// The 8-bit BDM programs' failures: the FailInfo line, the exit status and "Operate fail",
// one row per fault of the chip, the board or the parameter block.
#include <gtest/gtest.h>

#include "bdm_job.h"
#include "random_bytes.h"

namespace {

void Eeprom(BdmJob& j) {
    j.param.ParamWords[0] = 0x1000;
    j.param.ParamWords[1] = 0x1100;
    j.param.ParamWords[2] = 0xFF00;
    j.param.ParamWords[3] = 0x1700;
    j.param.AreaLength[0] = 0x10000;
}
void Linear(BdmJob& j) {
    j.param.ParamWords[0] = 0xFF00;
    j.param.ParamWords[1] = 0x003A;
    j.param.ParamWords[2] = 0x0038;
    j.param.ParamWords[3] = 0x0039;
    j.param.ParamBytes[0] = 0xAF;
    j.param.ParamBytes[1] = 2;
    j.param.AreaLength[0] = 0x10000;
}

struct Failure {
    const char* name;
    bool eeprom;
    const char* board;
    int op;
    const char* failInfo;
    void (*setUp)(BdmJob&);
    bool operateFail = false;  // the console line of a flash difference
    bool noCommands = false;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

void None(BdmJob&) {}
void HoldsImage(BdmJob& j) {
    if (j.preset.name == "eeprom") {
        j.SetData(0x300, Bytes(j.image.begin(), j.image.begin() + 0x100));
        j.SetData(0x700, Bytes(j.image.begin() + 0x100, j.image.begin() + 0x200));
        j.SetProgram(0x1000, Bytes(j.image.begin() + 0x1000, j.image.begin() + 0x1100));
    }
    j.SetProgram(0xFF00, Bytes(j.image.begin() + 0xFF00, j.image.begin() + 0xFFAE));
}
void WrongFlashByte(BdmJob& j) {
    HoldsImage(j);
    j.image[0xFF10] = 0x3C;
    j.SetProgram(0xFF10, {0xC3});
}
void WrongEepromByte(BdmJob& j) {
    HoldsImage(j);
    j.image[0x105] = 0x3C;
    j.SetData(0x705, {0xC3});  // second half, its byte 5
}
void DirtyFlash(BdmJob& j) {
    j.SetProgram(0xFF20, {0x5A});
}
void DirtyEeprom(BdmJob& j) {
    j.SetData(0x301, {0xA5});
}
void LengthNotGroups(BdmJob& j) {
    j.param.AreaLength[0] = 0x1100;
}
void LengthAboveMap(BdmJob& j) {
    j.param.AreaLength[0] = 0x10200;
}
void EepromWindowLow(BdmJob& j) {
    j.param.ParamWords[3] = 0x0F00;
}
void SpeedClass3(BdmJob& j) {
    j.param.SpeedClass = 3;
}
void StartNotGroup(BdmJob& j) {
    j.param.ParamWords[0] = 0xFF80;
}
void LinearShort(BdmJob& j) {
    j.param.AreaLength[0] = 0xFF80;
}
void DivisorZero(BdmJob& j) {
    j.param.ParamBytes[1] = 0;
}
void SearchAsked(BdmJob& j) {
    j.param.ConfigBlock[0] = 0xFE;
    j.param.ConfigBlock[2] = 0x12;
    j.param.ConfigBlock[3] = 0x7A;
}
void SearchLinear(BdmJob& j) {
    j.param.ConfigBlock[0] = 0x12;
    j.param.ConfigBlock[1] = 0x7A;
}

// Each trim step changes the clock by 3 %: no trim meets the wanted count, the search goes
// back and forth until a value comes round again.
constexpr const char* kCoarseTrim = "target.trimstep = 30000";

const Failure kFailures[] = {
    {"NoSyncAnswer", true, "target.fault = no-sync", kOpProgram, "1:000000-0000-0000", None, false,
     true},
    {"NoSyncAnswerLinear", false, "target.fault = no-sync", kOpErase, "5:000000-0000-0000",
     SearchLinear, false, true},
    {"VerifyFlash", true, "", kOpVerify, "3:00FF10-003C-00C3", WrongFlashByte, true},
    {"VerifyFlashLinear", false, "", kOpVerify, "3:00FF10-003C-00C3", WrongFlashByte, true},
    {"VerifyEeprom", true, "", kOpVerify, "3:000105-003C-00C3", WrongEepromByte},
    {"BlankFlash", true, "", kOpBlankCheck, "4:00FF20-00FF-005A", DirtyFlash, true},
    {"BlankFlashLinear", false, "", kOpBlankCheck, "4:00FF20-00FF-005A", DirtyFlash, true},
    {"BlankEeprom", true, "", kOpBlankCheck, "4:000001-00FF-00A5", DirtyEeprom},
    {"ReadyNeverComes", true, "bdm.fault = no-ready", kOpRead, "2:000000-0000-0000", None},
    {"ByteNeverDone", true, "target.fault = flash-stuck", kOpProgram, "1:000000-0000-0000", None},
    {"EraseNeverDone", false, "target.fault = flash-stuck", kOpErase, "5:000000-0000-0000", None},
    {"TrimNeverMet", true, kCoarseTrim, kOpErase, "5:000000-0000-0000", SearchAsked},
    {"TrimNeverMetLinear", false, kCoarseTrim, kOpErase, "5:000000-0000-0000", SearchLinear},
    {"LengthNotGroups", true, "", kOpProgram, "1:Area length not 0x1000 plus 512-byte groups",
     LengthNotGroups, false, true},
    {"LengthAboveMap", true, "", kOpRead, "2:Area length not 0x1000 plus 512-byte groups",
     LengthAboveMap, false, true},
    {"EepromWindowLow", true, "", kOpVerify, "3:EEPROM window out of range", EepromWindowLow, false,
     true},
    {"SpeedClassUnknown", true, "", kOpErase, "5:Speed class out of range", SpeedClass3, false,
     true},
    {"StartNotGroup", false, "", kOpProgram, "1:Flash start not a 256-byte group", StartNotGroup,
     false, true},
    {"LinearShort", false, "", kOpProgram, "1:Area length not 0x10000", LinearShort, false, true},
    {"TrimDivisorZero", false, "", kOpErase, "5:Trim divisor 0", DivisorZero, false, true},
};

class Mcu8Failure : public ::testing::TestWithParam<Failure> {};

TEST_P(Mcu8Failure, ReportsItsLine) {
    const Failure& f = GetParam();
    BdmJob job(f.eeprom ? EEPROM_PATH : LINEAR8_PATH, f.eeprom ? "eeprom" : "linear8",
               std::string(f.board) + "\n");
    (f.eeprom ? Eeprom : Linear)(job);
    job.image = RandomBytes(0x10000, 31);
    f.setUp(job);
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << Text(r);
    EXPECT_EQ(job.board.FailInfo(), std::string(f.failInfo) + "\n");
    EXPECT_EQ(r.out.find("Operate fail\n") != std::string::npos, f.operateFail) << r.out;
    if (f.noCommands) {
        EXPECT_EQ(job.Counts().commands, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Mcu8Bdm, Mcu8Failure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

}  // namespace
