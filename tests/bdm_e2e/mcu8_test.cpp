// The 8-bit BDM programs against the BDM target model: every handler and AUTO, the chip's
// memory checked, the trim searches and the clock divider at connect.
#include <gtest/gtest.h>

#include <cstring>

#include "bdm_job.h"
#include "chip.h"
#include "random_bytes.h"

namespace {
using sim::bdm::Memory;

constexpr uint32_t kNvFtrim = 0xFFAE, kNvTrim = 0xFFAF, kNvOpt = 0xFFBF;

struct Program8 {
    const char* name;
    const char* path;
    const char* preset;
    void (*layout)(ParamBlock&);
    std::vector<Span> spans;  // the image's bytes in the chip (without the reserved bytes)
};

// Flash 0x1000-0x10FF and 0xFF00-0xFFFF, two EEPROM halves of 256 bytes (window 0x1700).
void EepromLayout(ParamBlock& p) {
    p.ParamWords[0] = 0x1000;
    p.ParamWords[1] = 0x1100;
    p.ParamWords[2] = 0xFF00;
    p.ParamWords[3] = 0x1700;
    p.AreaLength[0] = 0x10000;
}
// Flash 0xFF00-0xFFFF; the clock registers at 0x0038-0x003A, the trim at 0xFFAF.
void Linear8Layout(ParamBlock& p) {
    p.ParamWords[0] = 0xFF00;
    p.ParamWords[1] = 0x003A;
    p.ParamWords[2] = 0x0038;
    p.ParamWords[3] = 0x0039;
    p.ParamBytes[0] = 0xAF;
    p.ParamBytes[1] = 2;
    p.AreaLength[0] = 0x10000;
}

const Program8 kEeprom{"Eeprom",
                       EEPROM_PATH,
                       "eeprom",
                       EepromLayout,
                       {{0, 0x100, Memory::kData, 0x300},
                        {0x100, 0x100, Memory::kData, 0x700},
                        {0x1000, 0x100, Memory::kProgram, 0x1000},
                        {0xFF00, 0xAE, Memory::kProgram, 0xFF00},
                        {0xFFB0, 0xF, Memory::kProgram, 0xFFB0},
                        {0xFFC0, 0x40, Memory::kProgram, 0xFFC0}}};
const Program8 kLinear8{"Linear",
                        LINEAR8_PATH,
                        "linear8",
                        Linear8Layout,
                        {{0xFF00, 0xAE, Memory::kProgram, 0xFF00},
                         {0xFFB0, 0xF, Memory::kProgram, 0xFFB0},
                         {0xFFC0, 0x40, Memory::kProgram, 0xFFC0}}};

class Mcu8Bdm : public ::testing::TestWithParam<Program8> {
  protected:
    BdmJob job{GetParam().path, GetParam().preset};
    void SetUp() override {
        GetParam().layout(job.param);
        job.image = RandomBytes(0x10000, 21);
        job.image[kNvOpt] = 0x01;  // would secure the chip as it stands
    }
    bool Eeprom() const { return GetParam().preset == std::string("eeprom"); }
};

TEST_P(Mcu8Bdm, ProgramLeavesTheChipOpen) {
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(ChipSpans(job, GetParam().spans), ImageSpans(job.image, GetParam().spans));
    EXPECT_EQ(job.ProgramByte(kNvTrim), 0x5C) << "the factory trim is kept";
    EXPECT_EQ(job.ProgramByte(kNvFtrim), 0xFE);
    EXPECT_EQ(job.ProgramByte(kNvOpt), 0x02) << "(0x01 | 0x02) & 0xFE over the factory 0xFE";
    EXPECT_TRUE(sim::bdm::SecurityOpen(job.ProgramByte(kNvOpt)));
    EXPECT_EQ(job.ProgramByte(Eeprom() ? 0x1100 : 0xFEFF), 0xFF) << "outside the ranges";
    EXPECT_NE(r.out.find("\t\t---- program end ----\n"), std::string::npos);
    EXPECT_EQ(LastProgress(r), 100);
    EXPECT_EQ(IntMask(job.board.Root()), 0u);
    EXPECT_EQ(job.Engine().cellsCorrupted, 0u);
}

TEST_P(Mcu8Bdm, ReadFillsOutsideTheRanges) {
    PreloadSpans(job, job.image, GetParam().spans);
    const ProgramResult r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    Bytes expected;
    if (Eeprom()) expected.assign(job.image.begin(), job.image.begin() + 0x200);
    const uint32_t from = Eeprom() ? 0x1000 : 0xFF00;
    for (uint32_t a = from; a < 0x10000; ++a) {
        const bool in = Eeprom() ? (a < 0x1100 || a >= 0xFF00) : true;
        expected.push_back(!in             ? 0xFF
                           : a == kNvFtrim ? 0xFE
                           : a == kNvTrim  ? 0x5C
                           : a == kNvOpt   ? 0xFE
                                           : job.image[a]);
    }
    EXPECT_EQ(r.readBack, expected);
    EXPECT_NE(r.out.find("\t\t---- read end ----\n"), std::string::npos);
}

// The reserved bytes (NV trims and the security byte) are never compared.
TEST_P(Mcu8Bdm, ReservedBytesNotCompared) {
    const ProgramResult blank = job.Run(kOpBlankCheck);
    EXPECT_EQ(blank.status, 5) << job.board.FailInfo();
    EXPECT_NE(blank.out.find("\t\t---- blankcheck end ----\n"), std::string::npos);
    PreloadSpans(job, job.image, GetParam().spans);
    const ProgramResult r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
}

TEST_P(Mcu8Bdm, SecurityClosesAtPowerUp) {
    const Span& first = GetParam().spans[0];
    job.image[first.offset] = 0x5A;
    PreloadSpans(job, job.image, GetParam().spans);
    ProgramResult r = job.Run(kOpSecurity);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.ProgramByte(kNvOpt), 0xFC);
    EXPECT_NE(r.out.find("\t\t---- security end ----\n"), std::string::npos);
    r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 1) << "the chip reads 0";
    char want[40];
    std::snprintf(want, sizeof want, "3:%06X-%04X-0000\n",
                  static_cast<unsigned>(Eeprom() ? 0 : first.global), job.image[first.offset]);
    EXPECT_EQ(job.board.FailInfo(), want);
}

TEST_P(Mcu8Bdm, AutoEraseProgramVerify) {
    PreloadSpans(job, RandomBytes(0x10000, 22), GetParam().spans);
    std::strncpy(job.param.AutoSeq, "513", sizeof job.param.AutoSeq);
    const ProgramResult r = job.Run("0");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(ChipSpans(job, GetParam().spans), ImageSpans(job.image, GetParam().spans));
    EXPECT_NE(r.out.find("Erase start\n"), std::string::npos);
    EXPECT_NE(r.out.find("Erase end\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, Mcu8Bdm, ::testing::Values(kEeprom, kLinear8),
                         [](const auto& info) { return info.param.name; });

// The count the engine measures for the chip's clock at a trim and divider: the sync answer
// is 128 chip cycles long, counted in synthesizer clocks.
int CountAt(const sim::bdm::Preset& p, int trim, uint8_t divider, double synthHz) {
    return SyncCount(synthHz, ChipHz(p, {.trim = trim, .divider = divider}));
}

// ConfigBlock byte 0 = 0xFE and 31250 Hz (0x7A12): the search stops at a trim whose DCO
// measures 16000 kHz within 96, shows both on the LCD and stores it.
TEST(Mcu8BdmEeprom, TrimSearchMeetsTheFrequency) {
    BdmJob job(EEPROM_PATH, "eeprom");
    EepromLayout(job.param);
    job.param.ConfigBlock[0] = 0xFE;
    job.param.ConfigBlock[2] = 0x12;
    job.param.ConfigBlock[3] = 0x7A;
    const ProgramResult r = job.Run(kOpErase);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    const int trim = job.ProgramByte(kNvTrim);
    const int d = 2048000 / CountAt(job.preset, trim, 0x00, 16e6);
    EXPECT_NEAR(d, 16000, 96) << std::hex << trim;
    EXPECT_LT(2048000 / CountAt(job.preset, trim + 1, 0x00, 16e6), 16000 - 96)
        << "the trial before, from 0x80 down, was still too slow";
    char lcd[32];
    std::snprintf(lcd, sizeof lcd, "3E80 %04X", d);
    EXPECT_NE(LcdOf(job.board).find(lcd), std::string::npos) << LcdOf(job.board);
    EXPECT_EQ(job.ProgramByte(kNvOpt), 0xFE) << "open";
    EXPECT_EQ(job.Data(), Bytes(job.preset.data.Bytes(), 0xFF)) << "EEPROM erased";
}

// A frequency outside 31250-39063 stores the factory trim Erase read before its mass erase.
TEST(Mcu8BdmEeprom, OutOfRangeKeepsFactoryTrim) {
    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "search asked" : "no search");
        BdmJob job(EEPROM_PATH, "eeprom");
        EepromLayout(job.param);
        job.param.ConfigBlock[0] = search ? 0xFE : 0x00;
        job.param.ConfigBlock[2] = 0x30;  // 30000 Hz
        job.param.ConfigBlock[3] = 0x75;
        job.SetProgram(kNvTrim, {0x4D});  // the chip's own, over the preset's factory byte
        ASSERT_EQ(job.Run(kOpErase).status, 5) << job.board.FailInfo();
        EXPECT_EQ(job.ProgramByte(kNvTrim), 0x4D);
    }
}

// SpeedClass 1 writes 0x40 to ICSC2 at every connect.
TEST(Mcu8BdmEeprom, SpeedClassAtEveryConnect) {
    BdmJob job(EEPROM_PATH, "eeprom");
    EepromLayout(job.param);
    job.param.SpeedClass = 1;
    ASSERT_EQ(job.Run(kOpBlankCheck).status, 5) << job.board.FailInfo();
    ASSERT_EQ(job.Run(kOpSecurity).status, 5) << job.board.FailInfo();
    const sim::bdm::Counts c = job.Counts();
    EXPECT_EQ(c.watchedWrites[0], 2u);
    EXPECT_EQ(c.watchedLast[0], 0x40u);
}

// The linear search keeps the trim one below the trial that measured inside the window.
TEST(Mcu8BdmLinear, TrimSearchStoresTheTrialMinusOne) {
    BdmJob job(LINEAR8_PATH, "linear8");
    Linear8Layout(job.param);
    job.param.ConfigBlock[0] = 0x12;  // 31250 Hz: m wanted 1000
    job.param.ConfigBlock[1] = 0x7A;
    const ProgramResult r = job.Run(kOpErase);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    const int stored = job.ProgramByte(kNvTrim);
    const auto m = [&](int trim) {
        return 4096000 / CountAt(job.preset, trim, 0x40, 32e6) / 2 / 4;
    };
    EXPECT_NEAR(m(stored + 1), 1000, 2) << std::hex << stored;
    EXPECT_LT(m(stored + 2), 998) << "the trial before it was below the window";
    char lcd[8];
    std::snprintf(lcd, sizeof lcd, "%02X", stored);
    EXPECT_EQ(LcdOf(job.board).substr(21 * 3 + 18, 2), lcd) << LcdOf(job.board);
    EXPECT_EQ(job.ProgramByte(kNvOpt), 0xFE);
}

// Out of range, the linear search reads the chip's trim and Erase stores it again.
TEST(Mcu8BdmLinear, OutOfRangeKeepsChipsTrim) {
    BdmJob job(LINEAR8_PATH, "linear8");
    Linear8Layout(job.param);
    job.SetProgram(kNvTrim, {0x4D});
    ASSERT_EQ(job.Run(kOpErase).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.ProgramByte(kNvTrim), 0x4D);
}

// A length short of the map: Read sends the whole map, what it did not read as erased.
TEST(Mcu8BdmEeprom, ReadPastTheLengthIsErased) {
    BdmJob job(EEPROM_PATH, "eeprom");
    EepromLayout(job.param);
    job.param.AreaLength[0] = 0x1200;
    job.SetProgram(0x1000, Bytes(0x100, 0x11));
    job.SetProgram(0xFF00, Bytes(0x100, 0x22));
    const ProgramResult r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    ASSERT_EQ(r.readBack.size(), 0x200u + 0xF000u);
    EXPECT_EQ(r.readBack[0x200], 0x11);
    EXPECT_EQ(r.readBack[0x200 + 0xF000 - 1], 0xFF) << "0xFFFF: not reached";
}

}  // namespace
