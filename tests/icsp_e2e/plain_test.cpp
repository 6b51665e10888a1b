// mcu16_icsp24_plain against the profile-C chip over plain ICSP: the size table, the
// configuration area that Read leaves erased in the buffer and returns in the ConfigBlock, the
// protection word's bits, the table-page walk past 0x20000, sizes outside the table refused, and
// the failures the control program sees.
#include <gtest/gtest.h>

#include <cstdio>

#include "icsp_board.h"
#include "text_lines.h"

namespace {

#define EXPECT_DONE(r, b) EXPECT_EQ((r).status, 5) << (r).out << (b).FailInfo() << (b).Breaches()

struct Size {
    int index;
    const char* preset;
    uint32_t instructions;
};
constexpr Size kSize1{1, "c-11264", 11264}, kSize3{3, "c-22528", 22528},
    kSize5{5, "c-44032", 44032};

size_t ProtectionWord(uint32_t instructions) {
    return 4 * size_t{instructions} - 12;
}
size_t ConfigArea(uint32_t instructions) {
    return 4 * size_t{instructions} - 32;
}

// A program image whose protection word has bits 1 and 0 clear and the bits it does not keep
// set (they read 1).
Bytes PlainImage(uint32_t instructions, unsigned seed) {
    Bytes image = InstructionImage(instructions, seed);
    const size_t at = ProtectionWord(instructions);
    image[at] = 0xDC;
    image[at + 1] = 0xFF;
    image[at + 2] = 0xFF;
    return image;
}

// The chip after Program: bits 1 and 0 of the protection word set, pads 0.
Bytes Programmed(Bytes image) {
    image[ProtectionWord(static_cast<uint32_t>(image.size() / 4))] |= 0x03;
    return WithoutPads(image);
}

// What Read returns of a chip: the configuration area as erased instructions.
Bytes AsRead(Bytes chip) {
    const size_t from = ConfigArea(static_cast<uint32_t>(chip.size() / 4));
    for (size_t i = from; i < chip.size(); ++i) chip[i] = i % 4 == 3 ? 0 : 0xFF;
    return chip;
}

ParamBlock PlainParam(const IcspBoard& b, int size, const char* autoSeq = "") {
    return IcspParam(b.Chip().deviceId, {0, 0, size, 0}, autoSeq);
}

// Executive memory with test words in its last four, which Read returns in the ConfigBlock.
void SetExecutiveTail(const IcspBoard& b) {
    Bytes executive = ErasedImage(2048);
    for (size_t i = 0; i < 4; ++i) {
        executive[4 * (2044 + i)] = static_cast<uint8_t>(0x10 + i);
        executive[4 * (2044 + i) + 1] = static_cast<uint8_t>(0xA0 + i);
    }
    b.SetExecutive(executive);
}

// Read of a chip: the buffer with the configuration area as erased instructions, the
// ConfigBlock with the low bytes of the six configuration words and the last four words of
// executive memory.
void ExpectRead(const IcspBoard& b, const ParamBlock& p, const Bytes& chip, const RunResult& r) {
    EXPECT_DONE(r, b);
    EXPECT_EQ(r.readBack, AsRead(chip)) << b.Chip().name;
    ASSERT_FALSE(r.blocks.empty());
    Bytes want(p.ConfigBlock, p.ConfigBlock + sizeof p.ConfigBlock);
    const size_t area = ConfigArea(static_cast<uint32_t>(chip.size() / 4));
    for (size_t i = 0; i < 6; ++i) {
        want[2 * i] = 0xFF;
        want[2 * i + 1] = chip[area + 4 * i];
    }
    for (size_t i = 0; i < 4; ++i) {
        want[12 + 2 * i] = static_cast<uint8_t>(0xA0 + i);
        want[13 + 2 * i] = static_cast<uint8_t>(0x10 + i);
    }
    EXPECT_EQ(r.blocks.back(), want) << "the ConfigBlock of " << b.Chip().name;
}

// Program and Verify of an image whose protection word has bits 1 and 0 clear, Read and
// BlankCheck of the programmed chip.
TEST(Plain, ProgramVerifyReadBlankCheck) {
    IcspBoard b(Plain(), kSize1.preset);
    SetExecutiveTail(b);
    const ParamBlock p = PlainParam(b, 1);
    const Bytes image = PlainImage(kSize1.instructions, 8);
    EXPECT_DONE(b.Run(kOpProgram, p, image), b);
    const Bytes chip = Programmed(image);
    EXPECT_EQ(b.Memory(), chip);
    EXPECT_EQ(b.Stats().pairWrites, kSize1.instructions / 2);
    EXPECT_DONE(b.Run(kOpVerify, p, image), b);
    ExpectRead(b, p, chip, b.Run(kOpRead, p));

    const RunResult r = b.Run(kOpBlankCheck, p);
    EXPECT_EQ(r.status, 1);
    char failInfo[40];
    std::snprintf(failInfo, sizeof failInfo, "5:000000-%04X-00FF\n", chip[0]);
    EXPECT_EQ(b.FailInfo(), failInfo);
    EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();
    EXPECT_EQ(b.Stats().contentions, 0u);
}

TEST(Plain, ReadAtSize3) {
    IcspBoard b(Plain(), kSize3.preset);
    SetExecutiveTail(b);
    const ParamBlock p = PlainParam(b, 3);
    const Bytes chip = Programmed(PlainImage(kSize3.instructions, 9));
    b.SetMemory(chip);
    ExpectRead(b, p, chip, b.Run(kOpRead, p));
}

// The configuration area is left out of the blank check; the instruction before it is not.
TEST(Plain, BlankCheckLeavesOutTheConfigurationArea) {
    IcspBoard b(Plain(), kSize1.preset);
    Bytes chip = ErasedImage(kSize1.instructions);
    const size_t area = ConfigArea(kSize1.instructions);
    std::fill(chip.begin() + static_cast<long>(area), chip.end(), 0x00);
    chip[ProtectionWord(kSize1.instructions)] = 0x03;  // the code left readable
    b.SetMemory(chip);
    EXPECT_DONE(b.Run(kOpBlankCheck, PlainParam(b, 1)), b);
    chip[area - 4] = 0x5A;
    b.SetMemory(chip);
    const RunResult r = b.Run(kOpBlankCheck, PlainParam(b, 1));
    EXPECT_EQ(r.status, 1);
    char failInfo[40];
    std::snprintf(failInfo, sizeof failInfo, "5:%06zX-005A-00FF\n", (area - 4) & ~size_t{0x1FF});
    EXPECT_EQ(b.FailInfo(), failInfo);
    EXPECT_TRUE(r.Has("139/0/BlankCheckCodeMemory Error"));
}

// Security writes the protection word from the ConfigBlock (its double word starts at the fifth
// configuration word, which keeps its value); from the next connection the chip reads zeros,
// until Erase.
TEST(Plain, SecurityProtectsUntilErase) {
    IcspBoard b(Plain(), kSize1.preset);
    SetExecutiveTail(b);
    const Bytes image = PlainImage(kSize1.instructions, 3);
    ParamBlock p = PlainParam(b, 1);
    EXPECT_DONE(b.Run(kOpProgram, p, image), b);
    const Bytes before = b.Memory();
    p.ConfigBlock[10] = 0xFF;
    p.ConfigBlock[11] = 0xEC;  // bits 1 and 0 clear
    EXPECT_DONE(b.Run(kOpSecurity, p), b);
    Bytes want = before;
    const size_t at = ProtectionWord(kSize1.instructions);
    want[at] &= 0xEC;
    EXPECT_EQ(b.Memory(), want) << "the protection word alone changed";
    EXPECT_EQ(b.Breaches(), "");

    RunResult r = b.Run(kOpRead, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(r.readBack, AsRead(Bytes(4 * size_t{kSize1.instructions}, 0)));
    ASSERT_FALSE(r.blocks.empty());
    EXPECT_EQ(r.blocks.back()[11], 0x00) << "the protection word hidden too";
    EXPECT_EQ(r.blocks.back()[13], 0x10) << "executive memory still read";

    EXPECT_DONE(b.Run(kOpErase, p), b);
    r = b.Run(kOpRead, p);
    EXPECT_EQ(r.readBack, ErasedImage(kSize1.instructions));
}

// Size 5 spans two table pages: Read returns the second page as it is, BlankCheck finds it
// programmed and Verify passes the chip that holds the image (a walk each).
TEST(Plain, SecondTablePageRead) {
    IcspBoard b(Plain(), kSize5.preset);
    SetExecutiveTail(b);
    const ParamBlock p = PlainParam(b, 5);
    const Bytes chip = Programmed(PlainImage(kSize5.instructions, 11));
    b.SetMemory(chip);
    ExpectRead(b, p, chip, b.Run(kOpRead, p));
}

TEST(Plain, SecondTablePageBlankCheck) {
    IcspBoard b(Plain(), kSize5.preset);
    const ParamBlock p = PlainParam(b, 5);
    Bytes upper = ErasedImage(kSize5.instructions);
    upper[0x20000 + 5] = 0x77;
    b.SetMemory(upper);
    const RunResult r = b.Run(kOpBlankCheck, p);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(b.FailInfo(), "5:020000-0077-00FF\n");
}

TEST(Plain, SecondTablePageVerify) {
    IcspBoard b(Plain(), kSize5.preset);
    const Bytes chip = Programmed(PlainImage(kSize5.instructions, 12));
    b.SetMemory(chip);
    EXPECT_DONE(b.Run(kOpVerify, PlainParam(b, 5), chip), b);
}

// A size index outside the table ends the operation before a supply switches or PGC moves.
TEST(Plain, UnlistedSizesAreRefused) {
    IcspBoard b(Plain(), kSize1.preset);
    for (const int size : {0, 2, 4, 7, -1}) {
        for (const int op : {kOpProgram, kOpRead, kOpVerify, kOpBlankCheck, kOpSecurity}) {
            const RunResult r = b.Run(op, PlainParam(b, size));
            EXPECT_EQ(r.status, 1) << "size " << size << " op " << op;
            EXPECT_EQ(b.FailInfo(), std::to_string(op) + ":Size index " + std::to_string(size) +
                                        " not supported\n");
        }
    }
    EXPECT_EQ(b.Stats().lastEdgeNs, 0u);
    EXPECT_EQ(b.ReadText("/.board/supplies").find(" on "), std::string::npos);
}

// The plain program sets the supply levels in the first connection of a process only: ReadId
// and Erase in one AUTO run.
TEST(Plain, SupplyLevelsOncePerProcess) {
    IcspBoard b(Plain(), kSize1.preset);
    b.Remove("/.board/supplies");
    EXPECT_DONE(b.Run(0, PlainParam(b, 1, "16")), b);
    const std::vector<std::string> connection{"ch1 on code=39 3.3V", "ch2 on code=39 0.6V",
                                              "ch1 off code=39 3.3V", "ch2 off code=39 0.6V"};
    std::vector<std::string> want{"ch1 off code=39 3.3V", "ch2 off code=39 0.6V"};
    for (int i = 0; i < 2; ++i) want.insert(want.end(), connection.begin(), connection.end());
    EXPECT_EQ(Lines(b.ReadText("/.board/supplies")), want);
}

struct FailCase {
    const char* what;
    const char* board;
    int op;
    bool programmed;  // the chip holds the test image, one byte changed
    const char* failInfo;
    const char* text;
    uint32_t pollReads = 0;
};

const FailCase kCases[] = {
    {"wrong ID", "", kOpReadId, false, "1:000000-0000-4D05\n", nullptr},
    {"verify difference", "", kOpVerify, true, "4:000200-0012-00%02X\n", "VerifyCodeMemory Error"},
    {"not blank", "", kOpBlankCheck, true, "5:000200-0012-00FF\n", "BlankCheckCodeMemory Error"},
    {"program poll", "target.fault = wr-stuck\n", kOpProgram, false, "2:000000-0000-0000\n",
     "Program Error.", 5001},
    {"security poll", "target.fault = wr-stuck\n", kOpSecurity, false, "7:000000-0000-0000\n",
     "Security Error.", 5001},
    {"erase poll", "target.fault = wr-stuck-erase\n", kOpErase, false, "6:000000-0000-0000\n",
     "Erase Error.", 5001},
};

TEST(Plain, Failures) {
    for (const FailCase& c : kCases) {
        IcspBoard b(Plain(), kSize1.preset, c.board);
        Bytes image = PlainImage(kSize1.instructions, 5);
        image[0x204] = 0x34;
        ParamBlock p = PlainParam(b, 1);
        if (c.op == kOpReadId) p.IdDevice = 0x0F0F;
        if (c.programmed) {
            Bytes chip = Programmed(image);
            if (c.op == kOpBlankCheck) std::fill(chip.begin(), chip.begin() + 0x204, 0xFF);
            chip[0x204] = 0x12;
            b.SetMemory(chip);
        }
        const RunResult r = b.Run(c.op, p, image);
        EXPECT_EQ(r.status, 1) << c.what << r.out;
        char line[64];
        std::snprintf(line, sizeof line, c.failInfo, image[0x204]);
        EXPECT_EQ(b.FailInfo(), line) << c.what;
        EXPECT_EQ(r.Has(std::string("139/0/") + (c.text ? c.text : "")), c.text != nullptr)
            << c.what;
        if (c.op == kOpReadId) {
            EXPECT_NE(r.out.find("Error: read ID error dev:4d05,\n"), std::string::npos) << r.out;
        }
        if (c.pollReads) {
            EXPECT_EQ(b.Stats().regoutSinceStart, c.pollReads) << c.what;
        }
    }
}

// AUTO with the blank-check retry: the failing blank check walks on to the end, Erase runs, the
// second one passes.
TEST(Plain, AutoBlankCheckRetry) {
    IcspBoard b(Plain(), kSize1.preset);
    Bytes chip = ErasedImage(kSize1.instructions);
    chip[4 * 10] = 0x00;
    chip[4 * 5000 + 2] = 0x00;
    b.SetMemory(chip);
    ParamBlock p = PlainParam(b, 1, "5");
    p.BlankRetry = 1 | 6 << 1;
    const RunResult r = b.Run(0, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(b.Memory(), ErasedImage(kSize1.instructions));
    EXPECT_EQ(b.Stats().tableReads, 2u * 2 * kSize1.instructions) << "a walk stopped early";
}

}  // namespace
