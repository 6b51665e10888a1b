// The byte-engine programs' failures: the FailInfo line, the exit status, and for mcu32_bdm the
// target powered off first; one row per fault of the chip, the board or the parameter block.
#include <gtest/gtest.h>

#include "bdm_job.h"
#include "pcpeer.h"
#include "random_bytes.h"

namespace {

void Byteeng(BdmJob& j) {
    j.param.ParamWords[0] = 0xFE00;
    j.param.ParamWords[1] = 0x3140;
    j.param.ParamWords[2] = 0xFF6E;
    j.param.ParamWords[3] = 0xFF6F;
    j.param.AreaLength[0] = 0x10000;
}
void Mcu32(BdmJob& j) {
    j.param.ParamWords[1] = 0xFF803A;
    j.param.ParamWords[2] = 0xFF8039;
    j.param.ParamWords[3] = 0xFF8038;
    j.param.AreaLength[0] = 0x800;
}

struct Failure {
    const char* name;
    bool mcu32;
    const char* board;
    int op;
    const char* failInfo;  // "%s" for the image-dependent part of the line
    void (*setUp)(BdmJob&);
    bool noCommands = false;  // refused or failed before any memory command
    const char* lcd = "";     // text the LCD shows
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

void None(BdmJob&) {}
void HoldsImage(BdmJob& j) {
    if (j.preset.name == "mcu32") {
        j.SetProgram(0, j.image);
        j.SetProgram(0x40F, {0xFE});
    } else {
        j.SetProgram(0xFE00, Bytes(j.image.begin() + 0xFE00, j.image.end()));
        j.SetProgram(0xFF7F, {0xFE});
        j.SetData(0x3100, Bytes(j.image.begin() + 0x3100, j.image.begin() + 0x3140));
    }
}
void WrongByte(BdmJob& j) {
    j.image[0x10] = 0x3C;
    j.image[0xFE10] = 0x3C;
    HoldsImage(j);
    j.SetProgram(j.preset.name == "mcu32" ? 0x10 : 0xFE10, {0xC3});
}
void DirtyFlash(BdmJob& j) {
    j.SetProgram(j.preset.name == "mcu32" ? 0x20 : 0xFE20, {0x5A});
}
void DirtyEeprom(BdmJob& j) {
    j.SetData(0x3105, {0xA5});
}
void LastEepromByte(BdmJob& j) {
    j.image[0x3103] = 0x77;
}
void Frequency0(BdmJob& j) {
    j.param.ConfigBlock[0] = j.param.ConfigBlock[1] = 0;
}
void StartNotPhrase(BdmJob& j) {
    j.param.ParamWords[0] = 0xFE04;
}
void BeyondMap(BdmJob& j) {
    j.param.AreaLength[0] = 0x10008;
}
void NotWholePhrases(BdmJob& j) {
    j.param.AreaLength[0] = 0xFFFC;
}
void EepromPart(BdmJob& j) {
    j.param.ParamWords[1] = 0x3102;
}
void NotLongwords(BdmJob& j) {
    j.param.AreaLength[0] = 0x7FE;
}
void AboveBuffer(BdmJob& j) {
    j.param.AreaLength[0] = 0x200004;
}
void SpeedClass3(BdmJob& j) {
    j.param.SpeedClass = 3;
}

const Failure kFailures[] = {
    {"NoSync", false, "target.fault = no-sync", kOpProgram, "1:000000-0000-0000", None, true},
    {"ByteNeverSent", false, "bdm.fault = no-done", kOpProgram, "1:000000-0000-0000", None, true},
    {"ReadyNeverComes", false, "bdm.fault = no-ready", kOpRead, "2:000000-0000-0000", None},
    // The EEPROM comes before the flash: its first command never ends; the line names the
    // address after its data, FSTAT (busy) and its last data byte.
    {"CommandNeverDone", false, "target.fault = flash-stuck", kOpProgram, "1:003104-0000-0077",
     LastEepromByte},
    {"EraseNeverDone", false, "target.fault = flash-stuck", kOpErase, "5:000000-0000-0000", None},
    {"VerifyFlash", false, "", kOpVerify, "3:00FE10-00C3-003C", WrongByte},
    {"BlankFlash", false, "", kOpBlankCheck, "4:00FE20-005A-00FF", DirtyFlash},
    {"BlankEeprom", false, "", kOpBlankCheck, "4:003105-00A5-00FF", DirtyEeprom},
    // Every trim gives the same count: 256 trials without reaching or crossing it.
    {"TrimNeverMet", false, "target.trimstep = 1", kOpErase, "5:000000-0000-0000", None},
    {"FrequencyZero", false, "", kOpProgram, "1:Frequency 0", Frequency0, true},
    {"StartNotPhrase", false, "", kOpVerify, "3:Flash start not a phrase", StartNotPhrase, true},
    {"BeyondMap", false, "", kOpProgram, "1:Flash beyond 0x10000", BeyondMap, true},
    {"NotWholePhrases", false, "", kOpRead, "2:Flash not whole phrases", NotWholePhrases, true},
    {"EepromPart", false, "", kOpProgram, "1:EEPROM not whole commands", EepromPart, true},
    {"NoSync32", true, "target.fault = no-sync", kOpProgram, "1:000000-0000-0000", None, true},
    // A status other than ready (or ready but secured) after the reconnect.
    {"NotHalted32", true, "target.fault = no-halt", kOpRead, "2:000000-0000-0000", None, false,
     "05"},
    // The status command goes out, but the image never says so.
    {"ByteNeverSent32", true, "bdm.fault = no-done", kOpRead, "2:000000-0000-0000", None},
    {"LongNeverDone32", true, "target.fault = flash-stuck", kOpProgram, "1:000004-0080-0000", None},
    {"SecurityNeverDone32", true, "target.fault = flash-stuck", kOpSecurity, "6:000000-0000-0000",
     None},
    {"VerifyByte32", true, "", kOpVerify, "3:000010-00C3-003C", WrongByte},
    {"BlankByte32", true, "", kOpBlankCheck, "4:000020-005A-00FF", DirtyFlash},
    {"FrequencyZero32", true, "", kOpRead, "2:Frequency 0", Frequency0, true},
    {"NotLongwords32", true, "", kOpProgram, "1:Image not whole longwords", NotLongwords, true},
    {"AboveBuffer32", true, "", kOpRead, "2:Image exceeds buffer", AboveBuffer, true},
    {"SpeedClass32", true, "", kOpVerify, "3:Speed class out of range", SpeedClass3, true},
};

class ByteFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(ByteFailure, ReportsItsLine) {
    const Failure& f = GetParam();
    BdmJob job(f.mcu32 ? MCU32_PATH : BYTEENG_PATH, f.mcu32 ? "mcu32" : "byteeng",
               std::string(f.board) + "\n", true, "BDMBYTE");
    (f.mcu32 ? Mcu32 : Byteeng)(job);
    job.param.ConfigBlock[0] = 0x12;  // 31250 Hz
    job.param.ConfigBlock[1] = 0x7A;
    job.image = RandomBytes(0x10000, 71);
    f.setUp(job);
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << Text(r);
    EXPECT_EQ(job.board.FailInfo(), std::string(f.failInfo) + "\n");
    if (f.noCommands) {
        EXPECT_EQ(job.Counts().commands, 0u);
    }
    if (*f.lcd) {
        EXPECT_EQ(LcdOf(job.board).substr(21 + 18, 2), f.lcd) << LcdOf(job.board);
    }
    // mcu32_bdm powers the target off before each failure of the target or the link.
    if (f.mcu32 && std::string(f.failInfo).find('-') != std::string::npos) {
        EXPECT_FALSE(pcpeer::Peer(job.board.Root()).Supply(1).on);
    }
}

INSTANTIATE_TEST_SUITE_P(Bdm, ByteFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

}  // namespace
