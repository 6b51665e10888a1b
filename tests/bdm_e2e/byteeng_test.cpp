// mcu8_bdm_byteeng against the BDM target model's "byteeng" preset on the byte image: every
// handler and AUTO with the chip's memory checked, the ranges it handles, the trim search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bdm_job.h"
#include "chip.h"
#include "random_bytes.h"

namespace {
using sim::bdm::Memory;

constexpr uint32_t kNvFine = 0xFF6E, kNvTrim = 0xFF6F, kSecurity = 0xFF7F;

// Flash 0xFE00-0xFFFF (the trims and the configuration field in it), EEPROM 0x3100-0x313F,
// 31250 Hz wanted.
struct ByteengJob : BdmJob {
    ByteengJob(const std::string& extra = "")
        : BdmJob(BYTEENG_PATH, "byteeng", extra, true, "BDMBYTE") {
        param.ParamWords[0] = 0xFE00;
        param.ParamWords[1] = 0x3140;
        param.ParamWords[2] = kNvFine;
        param.ParamWords[3] = kNvTrim;
        param.AreaLength[0] = 0x10000;
        param.ConfigBlock[0] = 0x12;
        param.ConfigBlock[1] = 0x7A;
        image = RandomBytes(0x10000, 51);
        image[kSecurity] = 0x01;  // would secure the chip as it stands
    }
    Bytes ChipRange(Memory m, uint32_t from, uint32_t end) const {
        const Bytes all = m == Memory::kProgram ? Program() : Data();
        const uint32_t first = m == Memory::kProgram ? preset.program.first : preset.data.first;
        return Bytes(all.begin() + (from - first), all.begin() + (end - first));
    }
    Bytes ImageRange(uint32_t from, uint32_t end) const {
        return Bytes(image.begin() + from, image.begin() + end);
    }
};

// The count the engine measures at SetFreq(320) with the clock divided by 2 (0x3039 = 0x20)
// and the fine trim set, as the trim search measures it.
int SearchCount(const sim::bdm::Preset& p, int trim, int32_t stepPpm = 0) {
    return SyncCount(
        32e6, ChipHz(p, {.trim = trim, .divider = 0x20, .fineTrim = 0x01, .trimStepPpm = stepPpm}));
}

TEST(Mcu8BdmByteeng, AutoEraseBlankProgramVerify) {
    ByteengJob job;
    job.SetProgram(0xFE00, RandomBytes(0x200, 52));
    job.SetProgram(0x1040, Bytes(0x40, 0x00));  // the low range, left alone
    job.SetData(0x3100, Bytes(0x40, 0x00));
    std::strncpy(job.param.AutoSeq, "5413", sizeof job.param.AutoSeq);
    const ProgramResult r = job.Run("0");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    for (const char* op : {"5", "4", "1", "3"}) EXPECT_TRUE(r.Has(std::string("128/2/") + op));
    Bytes want = job.ImageRange(0xFE00, 0x10000);
    const uint8_t fine = job.ProgramByte(kNvFine), trim = job.ProgramByte(kNvTrim);
    want[kNvFine - 0xFE00] = fine;  // as Erase stored them: Program writes 0xFF over them
    want[kNvTrim - 0xFE00] = trim;
    want[kSecurity - 0xFE00] = 0x02;  // (0x01 & 0xFC) | 0x02 over the 0xFE Erase left
    EXPECT_EQ(job.ChipRange(Memory::kProgram, 0xFE00, 0x10000), want);
    EXPECT_EQ(job.ChipRange(Memory::kData, 0x3100, 0x3140), job.ImageRange(0x3100, 0x3140));
    EXPECT_EQ(job.ChipRange(Memory::kProgram, 0x1040, 0x1080), Bytes(0x40, 0xFF))
        << "erased, never written: word 0 is not 0x3200";
    EXPECT_EQ(fine, 0x01) << "no stored fine trim: 1";
    EXPECT_EQ(SearchCount(job.preset, trim), 512) << "the wanted count met exactly";
    EXPECT_GE(job.Counts().unitsProgrammedTwice, 2u) << "the trim and security phrases";
    EXPECT_NE(r.out.find("Erase end\n"), std::string::npos);
    EXPECT_NE(r.out.find("\t\t---- program end ----\n"), std::string::npos);
    EXPECT_EQ(job.Counts().watchedLast[0], 0x00u) << "0x3030 written at connect";
    EXPECT_EQ(job.Counts().watchedWrites[1], 1u) << "0x1823 written by Program";
    EXPECT_EQ(IntMask(job.board.Root()), 0u);
    EXPECT_EQ(job.Engine().cellsCorrupted, 0u);
    EXPECT_EQ(job.Counts().lostEdges, 0u);
}

// Word 0 = 0x3200: the low range 0x1040-0x2FFF comes first (its data fetched first).
TEST(Mcu8BdmByteeng, LowRangeFirstWithWordZero0x3200) {
    ByteengJob job;
    job.param.ParamWords[0] = 0x3200;
    job.param.AreaLength[0] = 0x3240;
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    std::vector<std::string> fetched;
    for (const std::string& rec : r.records)
        if (rec.rfind("131/0/", 0) == 0) fetched.push_back(rec.substr(6));
    EXPECT_EQ(fetched, (std::vector<std::string>{"1040", "3100", "3200"}));
    EXPECT_EQ(job.ChipRange(Memory::kProgram, 0x1040, 0x3000), job.ImageRange(0x1040, 0x3000));
    EXPECT_EQ(job.ChipRange(Memory::kProgram, 0x3200, 0x3240), job.ImageRange(0x3200, 0x3240));
    const ProgramResult read = job.Run(kOpRead);
    ASSERT_EQ(read.status, 5) << job.board.FailInfo();
    Bytes all = job.ImageRange(0x1040, 0x3000);
    const Bytes eeprom = job.ImageRange(0x3100, 0x3140), flash = job.ImageRange(0x3200, 0x3240);
    all.insert(all.end(), eeprom.begin(), eeprom.end());
    all.insert(all.end(), flash.begin(), flash.end());
    EXPECT_EQ(read.readBack, all);
}

// Word 1 = 0x3100: no EEPROM command and no EEPROM byte compared.
TEST(Mcu8BdmByteeng, NoEepromWithWordOne0x3100) {
    ByteengJob job;
    job.param.ParamWords[1] = 0x3100;
    job.SetData(0x3100, Bytes(0x100, 0x00));
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    for (const std::string& rec : r.records) EXPECT_NE(rec.rfind("131/0/3100", 0), 0u);
    EXPECT_EQ(job.Data(), Bytes(0x100, 0x00));
    EXPECT_EQ(job.Run(kOpVerify).status, 5) << job.board.FailInfo();
}

TEST(Mcu8BdmByteeng, SecurityClosesAtPowerUp) {
    ByteengJob job;
    job.SetProgram(0xFE00, job.ImageRange(0xFE00, 0x10000));
    job.SetProgram(kSecurity, {0xFE});
    ProgramResult r = job.Run(kOpSecurity);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.ProgramByte(kSecurity), 0xFC);
    EXPECT_NE(r.out.find("\t\t---- security end ----\n"), std::string::npos);
    job.image[0x3100] = 0x5A;
    r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(job.board.FailInfo(), "3:003100-0000-005A\n") << "the chip reads 0";
}

// ConfigBlock byte 2 non-zero: Erase stores the trims the chip holds, read before the erase.
TEST(Mcu8BdmByteeng, EraseKeepsTheChipsTrims) {
    ByteengJob job;
    job.param.ConfigBlock[2] = 1;
    job.SetProgram(kNvFine, {0x00, 0x4D});
    ASSERT_EQ(job.Run(kOpErase).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.ProgramByte(kNvFine), 0x00);
    EXPECT_EQ(job.ProgramByte(kNvTrim), 0x4D);
    EXPECT_EQ(job.ProgramByte(kSecurity), 0xFE);
}

// A chip whose count jumps over the wanted one (1 % per trim step, 5 counts at 512): the search
// ends where it crosses, at the nearer of the two trims, instead of going back and forth.
TEST(Mcu8BdmByteeng, TrimSearchEndsAtTheCrossing) {
    ByteengJob job("target.trimstep = 10000\n");
    const ProgramResult r = job.Run(kOpErase);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    const int trim = job.ProgramByte(kNvTrim);
    const auto off = [&](int t) { return std::abs(SearchCount(job.preset, t, 10000) - 512); };
    EXPECT_NE(off(trim), 0) << "no trim meets it";
    EXPECT_LE(off(trim), off(trim - 1)) << std::hex << trim;
    EXPECT_LE(off(trim), off(trim + 1));
    char lcd[4];
    std::snprintf(lcd, sizeof lcd, "%02X", trim);
    EXPECT_EQ(LcdOf(job.board).substr(21 * 3 + 18, 2), lcd) << LcdOf(job.board);
}

}  // namespace
