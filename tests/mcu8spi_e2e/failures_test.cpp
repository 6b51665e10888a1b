// mcu8_spi's failures: the FailInfo line, the text the PC is sent and the exit status, one row
// per fault of the chip, the board or the parameter block.
#include <gtest/gtest.h>

#include "mcu8_job.h"

namespace {

struct Failure {
    const char* name;
    const char* board;  // board description lines ("" none)
    bool chip;          // a chip in the socket
    int op;
    const char* text;      // the text record sent before the failure ("" none)
    const char* failInfo;  // the FailInfo line
    void (*setUp)(Mcu8Job&);
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

void None(Mcu8Job&) {}
void CodeByteSet(Mcu8Job& j) {
    Bytes code(12 * 1024, 0xFF);
    code[0x1234] = 0x00;
    j.SetMemory(code, Bytes(2048, 0xFF), Bytes(64, 0xFF));
}
void EepromByteSet(Mcu8Job& j) {
    Bytes eeprom(2048, 0xFF);
    eeprom[0x345] = 0x00;
    j.SetMemory(Bytes(12 * 1024, 0xFF), eeprom, Bytes(64, 0xFF));
}
void SignatureSet(Mcu8Job& j) {
    Bytes signature(64, 0xFF);
    signature[9] = 0x00;
    j.SetMemory(Bytes(12 * 1024, 0xFF), Bytes(2048, 0xFF), signature);
}
void Programmed(Mcu8Job& j) {
    j.SetMemory(Slice(j.buffer, 0, 0x3000), Slice(j.buffer, 0x3000, 0x800),
                Slice(j.buffer, 0x3800, 64));
}
void OtherFuses(Mcu8Job& j) {
    Programmed(j);  // fuses 0x0F on the chip, 0x05 asked for
}
void OtherSignature(Mcu8Job& j) {
    Programmed(j);
    j.buffer[0x3800 + 10] ^= 0x01;
}
void WrongDevice(Mcu8Job& j) {
    j.param.IdDevice = 0x74;
}
void PartBlock(Mcu8Job& j) {
    j.param.AreaLength[0] = 0x3800 - 32;
}
void ShorterThanCode(Mcu8Job& j) {
    j.param.AreaLength[0] = 0x2000;
}
void PastUserSignature(Mcu8Job& j) {
    j.param.AreaLength[0] = 0x3800 + 64;
}

const Failure kFailures[] = {
    // No chip, or no target clock: every byte clocked in reads 0xFF.
    {"NoChipReadId", "", false, kOpReadId, "", "1:000000-00FF-00FF", None},
    {"NoChipVerify", "", false, kOpVerify, "VerifyFLASH Error", "4:000000-0000-0000", None},
    {"NoClockReadId", "synth.silent = 1", true, kOpReadId, "", "1:000000-00FF-00FF", None},
    {"NoClockVerify", "synth.silent = 1", true, kOpVerify, "VerifyFLASH Error",
     "4:000000-0000-0000", None},
    {"IdMismatch", "", true, kOpReadId, "", "1:000000-001E-0073", WrongDevice},
    {"FuseMismatch", "", true, kOpVerify, "Ver_fuse Err", "4:000000-0000-0000", OtherFuses},
    {"BlankFlash", "", true, kOpBlankCheck, "BlankFLASH Error", "6:001200-0000-0000", CodeByteSet},
    {"BlankEeprom", "", true, kOpBlankCheck, "BlankEEPROM Error", "6:000340-0000-0000",
     EepromByteSet},
    {"BlankUserSignature", "", true, kOpBlankCheck, "BlankUSERSGN Error", "6:003800-0000-0000",
     SignatureSet},
    {"SignatureMismatch", "", true, kOpVerifySgn, "Verify_SGN Error", "9:00000A-0000-0000",
     OtherSignature},
    {"PartBlock", "", true, kOpProgram, "", "2:Area length not 0x3000 + n x 64", PartBlock},
    {"ShorterThanCode", "", true, kOpRead, "", "3:Area length not 0x3000 + n x 64",
     ShorterThanCode},
    {"PastUserSignature", "", true, kOpVerify, "", "4:Area length above 0x3800", PastUserSignature},
};

class Mcu8Failure : public ::testing::TestWithParam<Failure> {};

TEST_P(Mcu8Failure, ReportsItsLine) {
    const Failure& f = GetParam();
    Mcu8Job job(std::string(f.board) + "\n", f.chip);
    f.setUp(job);
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(job.board.FailInfo(), std::string(f.failInfo) + "\n");
    if (*f.text) {
        EXPECT_TRUE(r.Has(std::string("139/0/") + f.text)) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Mcu8Spi, Mcu8Failure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

// Without a target clock the chip hears nothing; the identification error names what came in.
TEST(Mcu8Spi, NoClockIsSeenAtTheChip) {
    Mcu8Job job("synth.silent = 1\n");
    const ProgramResult r = job.Run(kOpReadId);
    EXPECT_NE(r.out.find("Error: read ID error mfg:ff, dev:ff,\n"), std::string::npos) << r.out;
    EXPECT_GT(job.Counters().noClockBytes, 0u);
    EXPECT_EQ(job.Counters().enables, 0u);
}

// A length the walk cannot end on, or one past 0x3800 (which would write the EEPROM's start a
// second time and take the user signature's buffer bytes as EEPROM data), is refused before
// the chip is powered.
TEST(Mcu8Spi, BadLengthRefusedBeforeTraffic) {
    for (void (*setUp)(Mcu8Job&) : {PartBlock, PastUserSignature}) {
        Mcu8Job job;
        setUp(job);
        ASSERT_EQ(job.Run(kOpProgram).status, 1);
        EXPECT_EQ(job.Counters().powerUps, 0u);
    }
}

// The chip-erase setting: a part whose erase keeps the user signature fails BlankCheck there
// after Erase.
TEST(Mcu8Spi, EraseThatKeepsTheUserSignature) {
    Mcu8Job job("target.erasesig = keep\n");
    ASSERT_EQ(job.Run(kOpProgramSgn).status, 5);
    ASSERT_EQ(job.Run(kOpErase).status, 5);
    const ProgramResult r = job.Run(kOpBlankCheck);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.Has("139/0/BlankUSERSGN Error"));
}

}  // namespace
