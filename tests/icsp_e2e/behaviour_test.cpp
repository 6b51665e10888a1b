// What the programs' users rely on beyond the single operations: the three-page and two-part
// walks, every page-0 size of the lite variant, VPP of the 128k program, blank checks around the
// configuration words, the AUTO blank-check retry, the lite ID on the LCD and code protection
// through the configuration registers.
#include <gtest/gtest.h>

#include "icsp_board.h"
#include "pcpeer.h"
#include "text_lines.h"

namespace {

#define EXPECT_DONE(r, b) EXPECT_EQ((r).status, 5) << (r).out << (b).FailInfo() << (b).Breaches()

Bytes Head(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<long>(n));
}

// Configuration-word chips: word 1 as Program leaves it (protect bits set).
Bytes Unprotected(Bytes image) {
    image[image.size() - 3] |= 0x30;
    return image;
}

// Layout 1 with size 6: three table pages, the third one's rows waited for 5 ms before each
// poll read.
TEST(Walks, CfgregThreePagesProgram) {
    IcspBoard b(Cfgreg(), "a-87552");
    const Bytes image = InstructionImage(87552, 8);
    EXPECT_DONE(b.Run(kOpProgram, IcspParam(b.Chip().deviceId, {1, 0, 6, 0}), image), b);
    EXPECT_EQ(b.Memory(), WithoutPads(image));
    EXPECT_EQ(b.Stats().rowWrites, 87552u / 64);
}

TEST(Walks, CfgregThreePagesRead) {
    IcspBoard b(Cfgreg(), "a-87552");
    const Bytes image = InstructionImage(87552, 8);
    b.SetMemory(image);
    const RunResult r = b.Run(kOpRead, IcspParam(b.Chip().deviceId, {1, 0, 6, 0}));
    EXPECT_DONE(r, b);
    EXPECT_EQ(r.readBack, WithoutPads(image));
}

// Layout 1 with size 5: two table pages.
TEST(Walks, Cfgword128kTwoParts) {
    IcspBoard b(Cfgword128k(), "b32-44032");
    const ParamBlock p = IcspParam(b.Chip().deviceId, {1, 5, 0, 0});
    const Bytes image = InstructionImage(44032, 8);
    EXPECT_DONE(b.Run(kOpProgram, p, image), b);
    EXPECT_EQ(b.Memory(), WithoutPads(Unprotected(image)));
    EXPECT_DONE(b.Run(kOpVerify, p, image), b);
}

// The 128k Erase's three connections: the levels are set by the first one only; each switches
// VCC, then VPP, then channel 2 on.
TEST(Supplies, LevelsOnceAndVppAfterVcc) {
    IcspBoard b(Cfgword128k(), "b32-5632");
    ParamBlock p = IcspParam(b.Chip().deviceId, {0, 0, 0, 0});
    p.VppLevel = 50;
    b.Remove("/.board/supplies");  // from the board's bring-up on
    EXPECT_DONE(b.Run(kOpErase, p), b);
    std::vector<std::string> want{"ch1 off code=39 3.3V", "ch2 off code=39 0.6V",
                                  "ch0 off code=55 5.0V"};
    const std::vector<std::string> connection{"ch1 on code=39 3.3V",  "ch0 on code=55 5.0V",
                                              "ch2 on code=39 0.6V",  "ch0 off code=55 5.0V",
                                              "ch1 off code=39 3.3V", "ch2 off code=39 0.6V"};
    for (int i = 0; i < 3; ++i) want.insert(want.end(), connection.begin(), connection.end());
    EXPECT_EQ(Lines(b.ReadText("/.board/supplies")), want);
}

TEST(Walks, LiteEveryPageZeroSize) {
    const uint32_t sizes[] = {5632, 11264, 2048, 22016, 4096};
    IcspBoard b(CfgregLite(), "a-22016");
    for (int size = 0; size < 5; ++size) {
        EXPECT_DONE(b.Run(kOpErase, IcspParam(b.Chip().deviceId, {0, 0, size, 0})), b);
        const Bytes image = InstructionImage(sizes[size], 20 + size);
        EXPECT_DONE(b.Run(kOpProgram, IcspParam(b.Chip().deviceId, {0, 0, size, 0}), image), b);
        Bytes want = ErasedImage(b.Chip().instructions);
        std::copy(image.begin(), image.end(), want.begin());
        EXPECT_EQ(b.Memory(), WithoutPads(want)) << "size index " << size;
    }
}

// The configuration words are left out of the blank check.
TEST(BlankCheck, PassesWithTheLastTwoInstructionsProgrammed) {
    struct Case {
        const IcspProgram& program;
        const char* preset;
        std::array<int32_t, 4> words;
    };
    for (const Case& c : {Case{Cfgword128k(), "b32-5632", {0, 0, 0, 0}},
                          Case{Cfgword256k(), "b54-22016", {1, 0, 0, 0}}}) {
        IcspBoard b(c.program, c.preset);
        Bytes chip = ErasedImage(b.Chip().instructions);
        std::fill(chip.end() - 8, chip.end(), 0x00);
        chip[chip.size() - 3] = 0x30;  // word 1 unprotected
        b.SetMemory(chip);
        EXPECT_DONE(b.Run(kOpBlankCheck, IcspParam(b.Chip().deviceId, c.words)), b);
        chip[chip.size() - 12] = 0x00;  // the instruction before them
        b.SetMemory(chip);
        EXPECT_EQ(b.Run(kOpBlankCheck, IcspParam(b.Chip().deviceId, c.words)).status, 1);
    }
}

// In AUTO with the retry (BlankRetry bit 0, the erase as operation 6): the failing blank check
// goes on to the end of its walk, Erase runs, the second blank check passes.
TEST(BlankCheck, AutoRetryFinishesTheWalk) {
    struct Case {
        const IcspProgram& program;
        const char* preset;
        std::array<int32_t, 4> words;
        uint32_t tableReadsPerWalk;
        uint32_t eraseTableReads;  // the 128k Erase reads the kept word first
    };
    for (const Case& c : {Case{CfgregLite(), "a-22016", {0, 0, 2, 0}, 2 * 2048, 0},
                          Case{Cfgword128k(), "b32-5632", {0, 0, 0, 0}, 2 * 5632, 1}}) {
        IcspBoard b(c.program, c.preset);
        Bytes chip = ErasedImage(b.Chip().instructions);
        chip[4 * 3] = 0x12;
        b.SetMemory(chip);
        ParamBlock p = IcspParam(b.Chip().deviceId, c.words, "5");
        p.BlankRetry = 1 | 6 << 1;
        const RunResult r = b.Run(0, p);
        EXPECT_DONE(r, b);
        EXPECT_EQ(b.Stats().bulkErases, 1u) << c.program.name;
        EXPECT_EQ(b.Stats().tableReads, 2 * c.tableReadsPerWalk + c.eraseTableReads)
            << c.program.name << ": a walk stopped early";
        EXPECT_EQ(
            std::count(r.records.begin(), r.records.end(), "139/0/BlankCheckCodeMemory Error"), 1)
            << c.program.name;
    }
}

TEST(ReadId, LiteShowsTheIdOnTheLcd) {
    IcspBoard b(CfgregLite(), "a-22016");
    EXPECT_DONE(b.Run(kOpReadId, IcspParam(b.Chip().deviceId, {0, 0, 2, 0})), b);
    EXPECT_EQ(pcpeer::Peer(b.Root()).LcdLines()[3].substr(0, 16), "DEVICE   ID:1A03");
}

// Register 0's protect bits through Security: the chip reads zeros until Erase.
TEST(Security, ConfigurationRegisterProtectsUntilErase) {
    IcspBoard b(CfgregLite(), "a-22016");
    const Bytes image = InstructionImage(2048, 6);
    ParamBlock p = IcspParam(b.Chip().deviceId, {0, 0, 2, 0});
    EXPECT_DONE(b.Run(kOpProgram, p, image), b);
    p.ConfigBlock[0] = 0x00;
    p.ConfigBlock[1] = 0xF1;
    p.ConfigBlock[2] = 0x00;
    p.ConfigBlock[3] = 0x7F;
    EXPECT_DONE(b.Run(kOpSecurity, p), b);
    EXPECT_EQ(b.Config(0), 0xF1);
    EXPECT_EQ(b.Config(1), 0x7F) << "the lite variant takes register 1 from the ConfigBlock";
    RunResult r = b.Run(kOpRead, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(r.readBack, Bytes(4 * 2048, 0));
    ASSERT_FALSE(r.blocks.empty());
    EXPECT_EQ(Head(r.blocks.back(), 4), (Bytes{0x00, 0xF1, 0x00, 0x7F})) << "registers still read";
    EXPECT_DONE(b.Run(kOpErase, p), b);
    r = b.Run(kOpRead, p);
    EXPECT_EQ(r.readBack, ErasedImage(2048));
    EXPECT_EQ(b.Config(0), 0xFF);
}

}  // namespace
