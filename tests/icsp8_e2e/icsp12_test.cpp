// mcu8_icsp12 against the 12-bit chip: Program then Verify in one AUTO run (each power-on
// setting the levels again), the configuration word's bit 3 set by Program and cleared by
// Protect, Read of program memory, user IDs and configuration word, Erase, and the failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "icsp8_board.h"
#include "text_lines.h"

namespace {

constexpr const char* kPreset = "b12-512";
constexpr int kSize = 1;  // 2 x 256 words
constexpr size_t kWords = 512;
constexpr size_t kConfigCell = 15;

#define EXPECT_DONE(r, b) EXPECT_EQ((r).status, 5) << (r).out << (b).FailInfo() << (b).Breaches()

Bytes Buffer(const std::vector<uint16_t>& words) {
    Bytes b;
    for (uint16_t w : words) b.insert(b.end(), {uint8_t(w), uint8_t(w >> 8)});
    return b;
}

// User IDs in ConfigBlock[0..7], the configuration word in [8..9].
ParamBlock Param12(const char* autoSeq, uint16_t config) {
    ParamBlock p = Icsp8Param(kSize, 0, autoSeq);
    const uint16_t ids[4] = {0x123, 0x456, 0x789, 0xABC};
    for (int i = 0; i < 4; ++i) {
        p.ConfigBlock[2 * i] = static_cast<uint8_t>(ids[i]);
        p.ConfigBlock[2 * i + 1] = static_cast<uint8_t>(ids[i] >> 8);
    }
    p.ConfigBlock[8] = static_cast<uint8_t>(config);
    p.ConfigBlock[9] = static_cast<uint8_t>(config >> 8);
    return p;
}

// Program and Verify in one AUTO run: program memory, user IDs, the configuration word with
// only bits 2..0 from the ConfigBlock (bit 3, code protection, left set); each power-on sets
// the levels, each power-off takes them to 0; VPP comes on before VCC.
TEST(Icsp12, ProgramThenVerifyInOneAuto) {
    Icsp8Board b(Icsp12(), kPreset);
    const std::vector<uint16_t> words = RandomWords(kWords, 12, 6);
    b.Remove("/.board/supplies");
    const RunResult r = b.Run(0, Param12("13", 0x0F2), Buffer(words));
    EXPECT_DONE(r, b);
    EXPECT_EQ(b.Words(), words);
    const std::array<uint16_t, 16> config = b.Config();
    EXPECT_EQ((std::vector<uint16_t>{config[0], config[1], config[2], config[3]}),
              (std::vector<uint16_t>{0x123, 0x456, 0x789, 0xABC}));
    EXPECT_EQ(config[kConfigCell], 0xFFA) << "bits 2..0 from the block, bit 3 set";
    EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();

    // Program's two connections and Verify's one.
    const std::vector<std::string> on{"ch0 off code=135 13.0V", "ch1 off code=39 3.3V",
                                      "ch2 off code=39 0.6V", "ch0 on code=135 13.0V",
                                      "ch1 on code=39 3.3V"};
    const std::vector<std::string> off{"ch0 off code=5 0.0V", "ch1 off code=6 0.0V",
                                       "ch2 off code=6 0.0V", "ch0 off code=5 0.0V",
                                       "ch1 off code=5 0.0V"};
    const std::vector<std::string> lines = Lines(b.ReadText("/.board/supplies"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ch0 on code=135 13.0V"), 3);
    ASSERT_GE(lines.size(), on.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), on) << "VPP, then VCC";
}

// Protect takes bits 3..0 from the block: bit 3 clear protects the code; Read then returns zeros
// for program memory, the configuration word and user IDs as they are; Erase clears it all.
TEST(Icsp12, ProtectReadErase) {
    Icsp8Board b(Icsp12(), kPreset);
    const std::vector<uint16_t> words = RandomWords(kWords, 12, 7);
    b.SetWords(words);
    RunResult r = b.Run(kOpRead, Param12("", 0));
    EXPECT_DONE(r, b);
    EXPECT_EQ(r.readBack, Buffer(words));
    ASSERT_FALSE(r.blocks.empty());
    EXPECT_EQ(r.blocks.back()[8] | r.blocks.back()[9] << 8, 0xFFF);

    EXPECT_DONE(b.Run(kOpProtect, Param12("", 0x0F2)), b);
    EXPECT_EQ(b.Config()[kConfigCell], 0xFF2);
    r = b.Run(kOpRead, Param12("", 0));
    EXPECT_DONE(r, b);
    EXPECT_EQ(r.readBack, Bytes(2 * kWords, 0)) << "protected";
    EXPECT_EQ(r.blocks.back()[8] | r.blocks.back()[9] << 8, 0xFF2);

    r = b.Run(kOpErase, Param12("", 0));
    EXPECT_DONE(r, b);
    // The console lines in their order: the start, the power-on's, the end.
    const size_t start = r.out.find("---- Erase      Start ----\n");
    const size_t init = r.out.find("\t----  end init  ----\n");
    const size_t end = r.out.find("---- Erase      End   ----\n");
    EXPECT_TRUE(start != std::string::npos && start < init && init < end &&
                end != std::string::npos)
        << r.out;
    EXPECT_EQ(b.Words(), std::vector<uint16_t>(kWords, 0xFFF));
    EXPECT_EQ(b.Config()[kConfigCell], 0xFFF);
    EXPECT_DONE(b.Run(kOpBlankCheck, Param12("", 0)), b);
    EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();
}

TEST(Icsp12, AutoBlankCheckRetry) {
    Icsp8Board b(Icsp12(), kPreset);
    std::vector<uint16_t> words(kWords, 0xFFF);
    words[300] = 0x100;
    b.SetWords(words);
    ParamBlock p = Param12("4", 0);
    p.BlankRetry = 1 | kOpErase << 1;
    EXPECT_DONE(b.Run(0, p), b);
    EXPECT_EQ(b.Stats().readFrames, 2 * (kWords + 1)) << "a walk stopped early";
    EXPECT_EQ(b.Words(), std::vector<uint16_t>(kWords, 0xFFF));
}

struct FailCase {
    const char* what;
    const char* board;
    int op;
    bool programmed;  // the chip holds the test words, word 77 changed
    uint16_t config;  // the chip's configuration word
    const char* failInfo;
    const char* text;
};

const FailCase kCases[] = {
    {"data", "", kOpVerify, true, 0xFFA, "3:00004D-0000-0000\n", nullptr},
    {"configuration word bits 2..0", "", kOpVerify, true, 0xFFD, "3:000000-0000-0000\n",
     "Configword error."},
    {"not blank", "", kOpBlankCheck, true, 0xFFF, "4:000000-0000-0000\n", nullptr},
    {"a word that will not program", "target.fault = bad-word\ntarget.badword = 0x64\n", kOpProgram,
     false, 0xFFF, "1:000064-0000-0000\n", nullptr},
    {"a user ID that will not program", "target.fault = bad-word\ntarget.badword = 0x202\n",
     kOpProgram, false, 0xFFF, "1:000000-0000-0000\n", nullptr},
    {"the configuration word", "target.fault = bad-word\ntarget.badword = 0xFFF\n", kOpProtect,
     false, 0xFFF, "6:000000-0000-0000\n", nullptr},
};

TEST(Icsp12, Failures) {
    for (const FailCase& c : kCases) {
        Icsp8Board b(Icsp12(), kPreset, c.board);
        const std::vector<uint16_t> words = RandomWords(kWords, 12, 8);
        if (c.programmed) {
            std::vector<uint16_t> chip = words;
            chip[77] ^= 0x800;
            b.SetWords(chip);
        }
        b.SetConfig(kConfigCell, c.config);
        const RunResult r = b.Run(c.op, Param12("", 0x0F2), Buffer(words));
        EXPECT_EQ(r.status, 1) << c.what << r.out;
        EXPECT_EQ(b.FailInfo(), c.failInfo) << c.what;
        EXPECT_EQ(r.Has(std::string("139/0/") + (c.text ? c.text : "")), c.text != nullptr)
            << c.what;
        EXPECT_EQ(b.Breaches(), "") << c.what;
    }
}

}  // namespace
