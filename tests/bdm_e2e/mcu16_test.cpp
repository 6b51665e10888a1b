// The 16-bit BDM programs against the BDM target model: every handler and AUTO, the chip's
// memory checked, and the edge cases of their layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "bdm_job.h"
#include "chip.h"
#include "random_bytes.h"

namespace {
using sim::bdm::Memory;

struct Program16 {
    const char* name;
    const char* path;
    const char* preset;
    void (*layout)(ParamBlock&);  // a small layout of the program
    std::vector<Span> spans;      // where its image lives in the chip
    uint32_t securityByte;        // global, in the program flash
    int64_t securityOffset;       // in the image
    // The flash clocks the chip sees: the paged program's Erase runs on the connect's divider
    // (f / 5), its other handlers on BdmSync's (f / 10); the linear one always divides by 6.
    uint32_t programFclkHz, eraseFclkHz;
};

// One 64 KiB block (0x7F) and two data-flash pages.
void PagedLayout(ParamBlock& p) {
    p.ParamBytes[0] = 0x7F;
    p.ParamBytes[3] = 2;
    p.ParamWords[0] = 0xFF0F;
    p.AreaLength[0] = 0x10800;
}
// 512 bytes of EEPROM and the last 16 KiB page.
void LinearLayout(ParamBlock& p) {
    p.ParamBytes[0] = 15;
    p.ParamWords[0] = 0x600;
    p.AreaLength[0] = 0x40000;
}

const Program16 kPaged{
    "Paged",
    PAGED_PATH,
    "paged",
    PagedLayout,
    {{0, 0x10000, Memory::kProgram, 0x7F0000}, {0x10000, 0x800, Memory::kData, 0x100000}},
    0x7FFF0F,
    0xFF0F,
    8'000'000 / 9,
    8'000'000 / 17};
const Program16 kLinear{
    "Linear",
    LINEAR_PATH,
    "linear",
    LinearLayout,
    {{0x400, 0x200, Memory::kData, 0x400}, {0x3C000, 0x4000, Memory::kProgram, 0x3C000}},
    0x3FF0F,
    0x3FF0F,
    1'000'000,
    1'000'000};

class Mcu16Bdm : public ::testing::TestWithParam<Program16> {
  protected:
    // The program's small layout and an image whose security byte would secure the chip as
    // it stands.
    BdmJob job{GetParam().path, GetParam().preset};
    void SetUp() override {
        GetParam().layout(job.param);
        job.image = RandomBytes(static_cast<size_t>(job.param.AreaLength[0]), 7);
        job.image[GetParam().securityOffset] = 0x41;
    }
    // The image as the chip holds it after Program: the security byte made open.
    Bytes Programmed(const BdmJob& job) {
        Bytes image = job.image;
        uint8_t& s = image[GetParam().securityOffset];
        s = static_cast<uint8_t>(((s & 0xFC) | 0x3E) & 0xFE);  // over the factory 0xFE
        return ImageSpans(image, GetParam().spans);
    }
};

TEST_P(Mcu16Bdm, ReadReturnsTheChip) {
    const Bytes chip = RandomBytes(job.image.size(), 8);
    PreloadSpans(job, chip, GetParam().spans);
    job.SetProgram(GetParam().securityByte, {0xFE});
    const ProgramResult r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    // The linear program sends its parts at their own addresses, the paged one back to back.
    const Bytes expected = [&] {
        Bytes e = ImageSpans(chip, GetParam().spans);
        const size_t at =
            GetParam().spans[1].offset == 0x3C000 ? 0x200 + 0x3FF0F - 0x3C000 : 0xFF0F;
        e[at] = 0xFE;
        return e;
    }();
    EXPECT_EQ(r.readBack, expected);
}

TEST_P(Mcu16Bdm, EraseOpensSecurityCloses) {
    PreloadSpans(job, job.image, GetParam().spans);
    job.SetProgram(GetParam().securityByte, {0xFF});  // secured
    ProgramResult r = job.Run(kOpErase);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    Bytes chip = ChipSpans(job, GetParam().spans);
    EXPECT_EQ(job.ProgramByte(GetParam().securityByte), 0xFE);
    EXPECT_EQ(std::count(chip.begin(), chip.end(), 0xFF), static_cast<long>(chip.size()) - 1);
    EXPECT_EQ(job.Counts().eraseFclkHz, GetParam().eraseFclkHz);

    r = job.Run(kOpSecurity);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.ProgramByte(GetParam().securityByte) & 3, 0) << "low bits 00: secured";
    // The next power-up latches it: the flash reads 0 where the image is not.
    const Span& first = GetParam().spans[0];
    job.image[first.offset] = 0x5A;
    PreloadSpans(job, job.image, GetParam().spans);
    job.SetProgram(GetParam().securityByte, {0xFC});
    r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 1);
    char want[40];
    std::snprintf(want, sizeof want, "3:%06X-0000-%04X\n", static_cast<unsigned>(first.offset),
                  job.image[first.offset]);
    EXPECT_EQ(job.board.FailInfo(), want);
}

// Program writes both memories and leaves the chip open; Verify does not compare the security
// byte (the image's would secure the chip).
TEST_P(Mcu16Bdm, AutoEraseProgramVerify) {
    PreloadSpans(job, RandomBytes(job.image.size(), 9), GetParam().spans);
    std::strncpy(job.param.AutoSeq, "513", sizeof job.param.AutoSeq);
    const ProgramResult r = job.Run("0");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    for (const char* op : {"5", "1", "3"}) EXPECT_TRUE(r.Has(std::string("128/2/") + op)) << op;
    EXPECT_EQ(ChipSpans(job, GetParam().spans), Programmed(job));
    EXPECT_TRUE(sim::bdm::SecurityOpen(job.ProgramByte(GetParam().securityByte)));
    EXPECT_GE(job.Counts().unitsProgrammedTwice, 1u) << "the configuration field, after Erase";
    EXPECT_EQ(job.Counts().programFclkHz, GetParam().programFclkHz);
    EXPECT_EQ(job.Counts().accessErrors, 0u);
    EXPECT_EQ(job.Engine().cellsCorrupted, 0u);
    EXPECT_EQ(LastProgress(r), 100);
    EXPECT_EQ(IntMask(job.board.Root()), 0u) << "cleared at the end";
}

INSTANTIATE_TEST_SUITE_P(Programs, Mcu16Bdm, ::testing::Values(kPaged, kLinear),
                         [](const auto& info) { return info.param.name; });

// Pages of blocks from byte 1 up to byte 2 are not read, nor is the word of the security
// byte. The skipped blocks hold data, and one byte after them (after the security byte's word
// when that comes first) is dirty: BlankCheck fails there, not in the gap. With byte 3 = 0 the
// image is the blocks alone.
struct GapCase {
    const char* name;
    uint8_t first, gapFrom, gapTo;
    int securityByte;
    int64_t length;
    uint32_t dirty;  // global address of the dirty byte
    const char* failInfo;
};

const GapCase kGapCases[] = {
    // The page numbers wrap at 8 bits: 4 x 0x7D = 0xF4; the gap reaches the last block but
    // for its security word, which BlankCheck skips.
    {"Blocks7Dto7F", 0x7D, 0x7D, 0x7F, 0xFF0F, 0x10000, 0x7FFF10, "4:00FF10-5AFF-00FF\n"},
    // Blocks 0x70-0x77 (pages 0xC0-0xDF) skipped; block 0x78 starts the image.
    {"Blocks70to78", 0x70, 0x70, 0x78, 0x7FF0F, 0x80000, 0x780011, "4:000010-FFFFFF5A-00FF\n"},
};

class Mcu16BdmGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(Mcu16BdmGap, SkippedBlocksAreNotRead) {
    const GapCase& c = GetParam();
    BdmJob job(PAGED_PATH, "paged");
    job.param.ParamBytes[0] = c.first;
    job.param.ParamBytes[1] = c.gapFrom;
    job.param.ParamBytes[2] = c.gapTo;
    job.param.ParamBytes[3] = 0;
    job.param.ParamWords[0] = c.securityByte;
    job.param.AreaLength[0] = c.length;
    job.SetProgram(static_cast<uint32_t>(c.gapFrom) << 16,
                   RandomBytes(static_cast<size_t>(c.gapTo - c.gapFrom) << 16, 5));
    job.SetProgram(c.dirty, {0x5A});
    const ProgramResult r = job.Run(kOpBlankCheck);
    EXPECT_EQ(r.status, 1) << Text(r);
    EXPECT_EQ(job.board.FailInfo(), c.failInfo);
}

INSTANTIATE_TEST_SUITE_P(Gaps, Mcu16BdmGap, ::testing::ValuesIn(kGapCases),
                         [](const auto& info) { return info.param.name; });

// Program skips the gap too: with byte 0 = 0x7E and the gap 0x7E-0x7F, block 0x7E keeps what
// it held and block 0x7F takes the image from its start; with byte 3 = 0 (the image is the
// block alone) no data flash is written: one program command per phrase of the block, no
// other.
TEST(Mcu16BdmPaged, ProgramSkipsTheGapAndWritesNoDataFlash) {
    BdmJob job(PAGED_PATH, "paged");
    job.param.ParamBytes[0] = 0x7E;
    job.param.ParamBytes[1] = 0x7E;
    job.param.ParamBytes[2] = 0x7F;
    job.param.ParamBytes[3] = 0;
    job.param.ParamWords[0] = 0xFF0F;
    job.param.AreaLength[0] = 0x10000;
    job.image = RandomBytes(0x10000, 14);
    job.image[0xFF0F] = 0xFE;
    const Bytes kept = RandomBytes(0x10000, 15);
    job.SetProgram(0x7E0000, kept);
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(ChipSpans(job, {{0, 0x10000, Memory::kProgram, 0x7F0000}}), job.image);
    EXPECT_EQ(ChipSpans(job, {{0, 0x10000, Memory::kProgram, 0x7E0000}}), kept);
    EXPECT_EQ(job.Data(), Bytes(job.preset.data.Bytes(), 0xFF));
    EXPECT_EQ(job.Counts().unitsProgrammed, 0x10000u / 8);
}

// EEPROM end 1024: no EEPROM phrase written, read or compared.
TEST(Mcu16BdmLinear, NoEepromWithWordZero1024) {
    BdmJob job(LINEAR_PATH, "linear");
    LinearLayout(job.param);
    job.param.ParamWords[0] = 1024;
    job.image = RandomBytes(0x40000, 6);
    job.SetData(0x400, Bytes(0x200, 0x00));
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    for (const std::string& rec : r.records) EXPECT_NE(rec.rfind("131/0/400", 0), 0u) << rec;
    EXPECT_EQ(job.Data()[0], 0x00);
    job.SetProgram(0x3C000, Bytes(0x4000, 0xFF));
    job.SetProgram(0x3FF0F, {0xFE});
    EXPECT_EQ(job.Run(kOpBlankCheck).status, 5) << job.board.FailInfo();
    // The end of the connect writes the COP control.
    EXPECT_EQ(job.Counts().watchedLast[0], 0x40u);
    EXPECT_EQ(job.Counts().watchedWrites[0], 2u);
}

}  // namespace
