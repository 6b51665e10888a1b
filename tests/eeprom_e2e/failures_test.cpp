// The I2C EEPROM programs' failures: the FailInfo line, the text the PC is sent (eeprom_i2c_addr16
// sends none for the bus failures) and the exit status, one row per fault.
#include <gtest/gtest.h>

#include "eeprom_job.h"

namespace {

using enum EepromProgram;

struct Failure {
    const char* name;
    EepromProgram program;
    const char* preset;
    const char* board;  // board description lines ("" none)
    bool chip;          // a chip in the socket
    int op;
    const char* text;      // the text record sent before the failure ("" none at all)
    const char* failInfo;  // the FailInfo line
    void (*setUp)(EepromJob&);
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

void None(EepromJob&) {}
void WrongByte(EepromJob& j) {
    Bytes m = j.image;
    m[37] = 0x11;
    j.image[37] = 0x22;
    j.SetMemory(m);
}
void DirtyByte(EepromJob& j) {
    Bytes m(j.preset.size, 0xFF);
    m[0x1234] = 0x00;
    j.SetMemory(m);
}
void Addr8Page24(EepromJob& j) {
    j.param.ParamWords[1] = 24;
}
void Addr8Page0(EepromJob& j) {
    j.param.ParamWords[1] = 0;
}
void Addr16Page1024(EepromJob& j) {
    j.param.ParamWords[0] = 1024;
}
// Beyond the device byte's three block bits, or the two address bytes, or below zero.
void Addr8Size4k(EepromJob& j) {
    j.SetSize(0x1000);
}
void Addr16Size64kPlus1(EepromJob& j) {
    j.SetSize(0x10001);
}
void Addr16SizeNegative(EepromJob& j) {
    j.SetSize(-2);
}

const Failure kFailures[] = {
    {"Addr8NoChip", kAddr8, "addr8-256", "", false, kOpRead, "Ack Error", "2:000000-0000-0000",
     None},
    {"Addr16NoChip", kAddr16, "addr16-4k", "", false, kOpRead, "", "2:000000-0000-0000", None},
    // The chip's address pins say A0 = 1: it is not the chip at 0xA0.
    {"Addr8OtherPins", kAddr8, "addr8-256", "target.pins = 1", true, kOpProgram, "Ack Error",
     "1:000000-0000-0000", None},
    // A write cycle longer than the 200 polls of the acknowledge poll.
    {"Addr8Polling", kAddr8, "addr8-256", "target.twr = 100000", true, kOpProgram, "Polling Error",
     "1:000000-0000-0000", None},
    {"Addr16Polling", kAddr16, "addr16-4k", "target.twr = 100000", true, kOpProgram, "",
     "1:000000-0000-0000", None},
    {"Addr8Verify", kAddr8, "addr8-256", "", true, kOpVerify, "Verify Error", "3:000026-0011-0022",
     WrongByte},
    {"Addr16Blank", kAddr16, "addr16-8k", "", true, kOpBlankCheck, "Blank Error",
     "4:001235-0000-00FF", DirtyByte},
    {"Addr8Page24", kAddr8, "addr8-256", "", true, kOpProgram, "", "1:Page size out of range",
     Addr8Page24},
    {"Addr8Page0", kAddr8, "addr8-256", "", true, kOpProgram, "", "1:Page size out of range",
     Addr8Page0},
    {"Addr16Page1024", kAddr16, "addr16-4k", "", true, kOpProgram, "", "1:Page size out of range",
     Addr16Page1024},
    {"Addr8Size4k", kAddr8, "addr8-2k", "", true, kOpRead, "", "2:EEPROM size out of range",
     Addr8Size4k},
    {"Addr16Size64kPlus1", kAddr16, "addr16-64k", "", true, kOpProgram, "",
     "1:EEPROM size out of range", Addr16Size64kPlus1},
    {"Addr16SizeNegative", kAddr16, "addr16-4k", "", true, kOpVerify, "",
     "3:EEPROM size out of range", Addr16SizeNegative},
};

class EepromFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(EepromFailure, ReportsItsLine) {
    const Failure& f = GetParam();
    EepromJob job(f.program, f.preset, std::string(f.board) + "\n", f.chip);
    f.setUp(job);
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(job.board.FailInfo(), std::string(f.failInfo) + "\n");
    int texts = 0;
    for (const std::string& rec : r.records) texts += rec.rfind("139/", 0) == 0;
    if (*f.text) {
        EXPECT_TRUE(r.Has(std::string("139/0/") + f.text)) << r.out;
    } else {
        EXPECT_EQ(texts, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Chip, EepromFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

// A page size the walk cannot use is refused before the chip is powered or addressed.
TEST(Eeprom, BadPageSizeRefusedBeforeTraffic) {
    EepromJob job(kAddr8, "addr8-256");
    Addr8Page24(job);
    ASSERT_EQ(job.Run(kOpProgram).status, 1);
    EXPECT_EQ(job.Counters().powerUps, 0u);
    EXPECT_EQ(job.Counters().starts, 0u);
}

// A size the addresses cannot reach is refused by every handler before the chip is powered,
// so that nothing is written over the chip's start or to another device on the bus.
TEST(Eeprom, OversizeRefusedBeforeTraffic) {
    for (int op : {kOpProgram, kOpRead, kOpVerify, kOpBlankCheck}) {
        SCOPED_TRACE(op);
        EepromJob job(kAddr8, "addr8-2k");
        job.param.ParamWords[0] = 0;  // byte write
        Addr8Size4k(job);
        ASSERT_EQ(job.Run(op).status, 1);
        EXPECT_EQ(job.board.FailInfo(), std::to_string(op) + ":EEPROM size out of range\n");
        EXPECT_EQ(job.Counters().powerUps, 0u);
        EXPECT_EQ(job.Counters().starts, 0u);
    }
}

}  // namespace
