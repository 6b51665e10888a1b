// Every operation of each 16-bit ICSP program against its chip, with the PC on the USB link
// (mode 1) and from a project file on the card (mode 10 with write-back, Program and Verify in
// the AUTO sequence): the chip after Program and Erase, Read's buffer and ConfigBlock, Verify
// passing and BlankCheck failing on the programmed chip. (Blank checks that walk a whole chip
// to pass are with the blank-check behaviours.) Each test walks the chip twice at the most.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "icsp_board.h"
#include "random_bytes.h"

namespace {

using Words = std::array<int32_t, 4>;

struct ChipSetup {
    const char* name;
    const IcspProgram& program;
    const char* preset;
    Words words;            // ParamWords: layout and size
    uint32_t instructions;  // program memory the size index gives
};

const ChipSetup kSetups[] = {
    {"CfgregTwoPages", Cfgreg(), "a-44032", {0, 0, 5, 0}, 44032},
    {"CfgregLite", CfgregLite(), "a-22016", {0, 0, 2, 0}, 2048},
    {"Cfgword256k", Cfgword256k(), "b54-22016", {1, 0, 0, 0}, 22016},
    {"Cfgword128k", Cfgword128k(), "b32-5632", {0, 0, 0, 0}, 5632},
};

bool ConfigWords(const IcspBoard& b) {
    return b.Chip().profile->configRegisterBase == 0;
}

// A program image with its second quarter left erased, so that Read shows blank instructions,
// and the last instruction (configuration word 1 of the configuration-word chips) with bits 13
// and 12 clear, which Program sets.
Bytes TestImage(uint32_t instructions) {
    Bytes image = InstructionImage(instructions, 5);
    std::fill(image.begin() + image.size() / 4, image.begin() + image.size() / 2, 0xFF);
    image[image.size() - 3] &= 0xCF;
    return image;
}

// The chip after Program: the image, configuration word 1 with its protect bits set
// (configuration-word chips), erased past the image.
Bytes ProgrammedChip(const IcspBoard& b, const Bytes& image) {
    Bytes chip = ErasedImage(b.Chip().instructions);
    std::copy(image.begin(), image.end(), chip.begin());
    if (ConfigWords(b)) chip[image.size() - 3] |= 0x30;
    return WithoutPads(chip);
}

Bytes Slice(const Bytes& b, size_t from, size_t n) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

struct Mode {
    const char* name;
    bool remote;
};
const Mode kModes[] = {{"Remote", true}, {"File", false}};

using Case = std::tuple<const ChipSetup*, const Mode*>;

class EveryOperation : public testing::TestWithParam<Case> {
  protected:
    const ChipSetup& setup() const { return *std::get<0>(GetParam()); }
    bool remote() const { return std::get<1>(GetParam())->remote; }
    RunResult Run(const IcspBoard& b, int op, const ParamBlock& p, const Bytes& image) const {
        return remote() ? b.Run(op, p, image) : b.RunFromFile(op, p, image);
    }
};

#define EXPECT_DONE(r, b) EXPECT_EQ((r).status, 5) << (r).out << (b).FailInfo() << (b).Breaches()

// The parameter block of a setup: its ParamWords, the AUTO sequence Erase, Program, Verify, and a
// ConfigBlock of test bytes.
ParamBlock SetupParam(const IcspBoard& b, const ChipSetup& s) {
    ParamBlock p = IcspParam(b.Chip().deviceId, s.words, "624");
    const Bytes configBlock = RandomBytes(sizeof p.ConfigBlock, 9);
    std::copy(configBlock.begin(), configBlock.end(), p.ConfigBlock);
    return p;
}

// ReadId, Program and Verify (one by one from the PC, in the project's AUTO sequence after Erase
// from the file), the chip and its registers after them, Erase, and an AUTO sequence's records.
TEST_P(EveryOperation, Writes) {
    const ChipSetup& s = setup();
    IcspBoard b(s.program, s.preset);
    const ParamBlock p = SetupParam(b, s);
    const Bytes image = TestImage(s.instructions);

    RunResult r = Run(b, kOpReadId, p, image);
    EXPECT_DONE(r, b);
    EXPECT_NE(r.out.find("OK,Read Id "), std::string::npos) << r.out;

    const Bytes programmed = ProgrammedChip(b, image);
    if (remote()) {
        EXPECT_DONE(Run(b, kOpProgram, p, image), b);
        EXPECT_EQ(b.Memory(), programmed);
        EXPECT_DONE(Run(b, kOpVerify, p, image), b);
    } else {
        r = Run(b, 0, p, image);
        EXPECT_DONE(r, b);
        EXPECT_EQ(b.Memory(), programmed);
        EXPECT_EQ(b.Stats().bulkErases, 1u);
    }
    if (!ConfigWords(b)) {
        // Registers 0 to 2 unprotected, 3 to 11 from the ConfigBlock's low bytes.
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(b.Config(i), i < 3 ? 0xFF : p.ConfigBlock[2 * i + 1]) << "register " << i;
        }
        EXPECT_EQ(b.Config(12), 0xFF);
    }

    EXPECT_DONE(Run(b, kOpErase, p, image), b);
    EXPECT_EQ(b.Memory(), ErasedImage(b.Chip().instructions));
    if (b.Chip().keptWordAddress != 0) {
        EXPECT_EQ(b.KeptWord(), b.Chip().keptWordValue);
    }

    if (remote()) {
        // An AUTO sequence from the PC: its operations' start and end records in order.
        ParamBlock autoParam = p;
        std::memcpy(autoParam.AutoSeq, "61", 3);
        r = Run(b, 0, autoParam, image);
        EXPECT_DONE(r, b);
        std::vector<std::string> marks;
        for (const std::string& rec : r.records)
            if (rec.rfind("130/", 0) == 0 || rec.rfind("128/", 0) == 0) marks.push_back(rec);
        EXPECT_EQ(marks, (std::vector<std::string>{"130/1/0", "130/1/6", "128/2/6", "130/1/1",
                                                   "128/2/1"}));
    }
    EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();
    EXPECT_EQ(b.Stats().contentions, 0u);
}

// Read of a programmed chip (its buffer, blank instructions as FF FF FF 00, and the ConfigBlock),
// and BlankCheck failing on it.
TEST_P(EveryOperation, Reads) {
    const ChipSetup& s = setup();
    IcspBoard b(s.program, s.preset);
    const ParamBlock p = SetupParam(b, s);
    const Bytes image = TestImage(s.instructions);
    const Bytes programmed = ProgrammedChip(b, image);
    b.SetMemory(programmed);
    if (!ConfigWords(b)) {
        // Test values, register 0's protect bits (3..1) left set.
        for (int i = 0; i < 19; ++i) b.SetConfig(i, static_cast<uint8_t>(0x3C + 16 * i) | 0x0E);
    }

    RunResult r = Run(b, kOpRead, p, image);
    EXPECT_DONE(r, b);
    const Bytes chipImage = Slice(programmed, 0, image.size());
    EXPECT_EQ(remote() ? r.readBack : b.ProjectBuffer(), chipImage);
    if (remote()) {
        ASSERT_FALSE(r.blocks.empty());
        Bytes want(p.ConfigBlock, p.ConfigBlock + sizeof p.ConfigBlock);
        if (ConfigWords(b)) {
            // The last four (256k) or two (128k) instructions, pads 0.
            const size_t n = s.program.name == Cfgword128k().name ? 8 : 16;
            std::copy_n(chipImage.end() - static_cast<long>(n), n, want.begin());
        } else {
            const int registers = s.program.name == CfgregLite().name ? 11 : 19;
            for (int i = 0; i < registers; ++i) {
                want[2 * i] = 0;
                want[2 * i + 1] = b.Config(i);
            }
        }
        EXPECT_EQ(r.blocks.back(), want) << "the ConfigBlock";
        EXPECT_EQ(r.records.back(), "128/2/3");
    }

    // The first instruction is programmed: the first block (or pair) fails on its first byte.
    r = Run(b, kOpBlankCheck, p, image);
    EXPECT_EQ(r.status, 1) << r.out;
    char failInfo[40];
    std::snprintf(failInfo, sizeof failInfo, "5:000000-%04X-00FF\n", programmed[0]);
    EXPECT_EQ(b.FailInfo(), failInfo);
    EXPECT_EQ(b.Breaches(), "");
}

INSTANTIATE_TEST_SUITE_P(Icsp16, EveryOperation,
                         testing::Combine(testing::ValuesIn([] {
                                              std::vector<const ChipSetup*> v;
                                              for (const ChipSetup& s : kSetups) v.push_back(&s);
                                              return v;
                                          }()),
                                          testing::Values(&kModes[0], &kModes[1])),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param)->name) +
                                    std::get<1>(info.param)->name;
                         });

}  // namespace
