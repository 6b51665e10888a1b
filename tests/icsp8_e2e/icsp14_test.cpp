// mcu8_icsp14 against the 14-bit chip: Program in word and row mode (and the mode that writes
// nothing), Read, Verify and BlankCheck of program memory, EEPROM and the configuration area,
// Protect and Erase, the power-on that starts the counter over, sizes that reach the EEPROM
// image, and the failures the control program sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "icsp8_board.h"
#include "random_bytes.h"
#include "text_lines.h"

namespace {

constexpr const char* kPreset = "m14-2k";
constexpr int kSize = 7;  // 8 x 256 words
constexpr size_t kWords = 2048;

#define EXPECT_DONE(r, b) EXPECT_EQ((r).status, 5) << (r).out << (b).FailInfo() << (b).Breaches()

// Four ID words, configuration words 1 and 2 in the ConfigBlock as Read returns them.
void SetConfigBlock(ParamBlock& p, const std::array<uint16_t, 6>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        p.ConfigBlock[2 * i] = static_cast<uint8_t>(words[i]);
        p.ConfigBlock[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

constexpr std::array<uint16_t, 6> kConfigArea{0x1234, 0x0567, 0x3ABC, 0x00DE, 0x3E7B, 0x3FFC};

struct Image {
    std::vector<uint16_t> words = RandomWords(kWords, 14, 3);
    std::vector<uint8_t> eeprom = RandomBytes(256, 4);
    Bytes Buffer() const { return Icsp14Buffer(words, eeprom); }
};

// Program memory, EEPROM and configuration area after Program; word 1 keeps bits 8 and 7 set.
void ExpectProgrammed(const Icsp8Board& b, const Image& image) {
    EXPECT_EQ(b.Words(), image.words);
    EXPECT_EQ(b.Eeprom(), image.eeprom);
    const std::array<uint16_t, 16> config = b.Config();
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(config[i], kConfigArea[i]) << "ID " << i;
    EXPECT_EQ(config[7], kConfigArea[4] | 0x180);
    EXPECT_EQ(config[8], kConfigArea[5]);
}

// Both modes program the whole chip; row mode takes 8 words per Begin Programming and reads
// nothing back. Mode 2 touches nothing.
TEST(Icsp14, ProgramInWordAndRowMode) {
    struct Mode {
        int mode;
        uint32_t programCycles;
        uint32_t readFrames;
    };
    // EEPROM bytes and 6 configuration-area words are programmed in both; 7 configuration-area
    // frames read back.
    for (const Mode m :
         {Mode{0, kWords + 256 + 6, kWords + 256 + 7}, Mode{1, kWords / 8 + 256 + 6, 256 + 7}}) {
        Icsp8Board b(Icsp14(), kPreset);
        ParamBlock p = Icsp8Param(kSize, m.mode);
        SetConfigBlock(p, kConfigArea);
        const Image image;
        EXPECT_DONE(b.Run(kOpProgram, p, image.Buffer()), b);
        ExpectProgrammed(b, image);
        EXPECT_EQ(b.Stats().programCycles, m.programCycles) << "mode " << m.mode;
        EXPECT_EQ(b.Stats().readFrames, m.readFrames) << "mode " << m.mode;
        EXPECT_DONE(b.Run(kOpVerify, p, image.Buffer()), b);
        EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();
        EXPECT_EQ(b.Stats().contentions, 0u);
    }
    Icsp8Board b(Icsp14(), kPreset);
    EXPECT_DONE(b.Run(kOpProgram, Icsp8Param(kSize, 0x0102), Image().Buffer()), b);
    EXPECT_EQ(b.Stats().lastEdgeNs, 0u) << "mode byte 2 writes nothing";
    EXPECT_EQ(b.Words(), std::vector<uint16_t>(kWords, 0x3FFF));
}

// Read returns program memory (bits 13..8 in the second byte), the EEPROM at 0x1E000 and the
// configuration area in the ConfigBlock; BlankCheck fails on the programmed chip.
TEST(Icsp14, ReadAndBlankCheck) {
    Icsp8Board b(Icsp14(), kPreset);
    const Image image;
    b.SetWords(image.words);
    b.SetEeprom(image.eeprom);
    for (size_t i = 0; i < 4; ++i) b.SetConfig(i, kConfigArea[i]);
    b.SetConfig(7, kConfigArea[4] | 0x2100);  // code and EEPROM readable
    b.SetConfig(8, kConfigArea[5]);
    const ParamBlock p = Icsp8Param(kSize);
    RunResult r = b.Run(kOpRead, p);
    EXPECT_DONE(r, b);
    Bytes want;
    for (uint16_t w : image.words) want.insert(want.end(), {uint8_t(w), uint8_t(w >> 8)});
    for (uint8_t e : image.eeprom) want.insert(want.end(), {e, 0});
    EXPECT_EQ(r.readBack, want);
    ASSERT_FALSE(r.blocks.empty());
    const Bytes& block = r.blocks.back();
    for (size_t i = 0; i < 6; ++i) {
        const uint16_t w = static_cast<uint16_t>(block[2 * i] | block[2 * i + 1] << 8);
        EXPECT_EQ(w, i == 4 ? (kConfigArea[4] | 0x2100) : kConfigArea[i]) << "word " << i;
    }

    r = b.Run(kOpBlankCheck, p);
    EXPECT_EQ(r.status, 1);
    char failInfo[40];
    std::snprintf(failInfo, sizeof failInfo, "4:000000-%04X-3FFF\n", image.words[0]);
    EXPECT_EQ(b.FailInfo(), failInfo);
    EXPECT_TRUE(r.Has("139/0/BlankFLASH Error"));
}

// Protect clears the code-protect bit (13) of configuration word 1; Read in the same AUTO run
// (after a power-on that starts the counter over) sees program memory as zeros, the EEPROM and
// the configuration area still as they are; Erase clears the protection.
TEST(Icsp14, ProtectThenReadThenErase) {
    Icsp8Board b(Icsp14(), kPreset);
    const Image image;
    b.SetWords(image.words);
    b.SetEeprom(image.eeprom);
    ParamBlock p = Icsp8Param(kSize, 0, "62");
    SetConfigBlock(p, {0, 0, 0, 0, 0x1FFF, 0x3FFF});
    RunResult r = b.Run(0, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(b.Config()[7], 0x1FFF);
    Bytes want(2 * kWords, 0);
    for (uint8_t e : image.eeprom) want.insert(want.end(), {e, 0});
    EXPECT_EQ(r.readBack, want) << "program memory protected, the EEPROM not";
    ASSERT_FALSE(r.blocks.empty());
    EXPECT_EQ(r.blocks.back()[8] | r.blocks.back()[9] << 8, 0x1FFF);

    p = Icsp8Param(kSize);
    EXPECT_DONE(b.Run(kOpErase, p), b);
    EXPECT_EQ(b.Words(), std::vector<uint16_t>(kWords, 0x3FFF));
    EXPECT_EQ(b.Eeprom(), std::vector<uint8_t>(256, 0xFF));
    EXPECT_EQ(b.Config()[7], 0x3FFF);
    EXPECT_EQ(b.Stats().bulkErases, 2u);
    EXPECT_DONE(b.Run(kOpBlankCheck, p), b);
    EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();
}

// Every power-on switches VCC, then VPP 5 ms later, then channel 2, and sets the levels in the
// first one of the process only.
TEST(Icsp14, SupplyOrder) {
    Icsp8Board b(Icsp14(), kPreset);
    b.Remove("/.board/supplies");
    EXPECT_DONE(b.Run(kOpErase, Icsp8Param(kSize)), b);
    std::vector<std::string> want{"ch0 off code=135 13.0V", "ch1 off code=39 3.3V",
                                  "ch2 off code=39 0.6V"};
    const std::vector<std::string> connection{"ch1 on code=39 3.3V",  "ch0 on code=135 13.0V",
                                              "ch2 on code=39 0.6V",  "ch0 off code=135 13.0V",
                                              "ch1 off code=39 3.3V", "ch2 off code=39 0.6V"};
    for (int i = 0; i < 2; ++i) want.insert(want.end(), connection.begin(), connection.end());
    EXPECT_EQ(Lines(b.ReadText("/.board/supplies")), want);
}

// A size whose program memory would reach the EEPROM image at 0x1E000 is refused before a supply
// switches or the clock moves.
TEST(Icsp14, SizesReachingTheEepromImageAreRefused) {
    Icsp8Board b(Icsp14(), kPreset);
    for (const int op : {kOpProgram, kOpRead, kOpVerify, kOpBlankCheck}) {
        EXPECT_EQ(b.Run(op, Icsp8Param(0xF0)).status, 1);
        EXPECT_EQ(b.FailInfo(), std::to_string(op) + ":Size 240 reaches the EEPROM image\n");
        EXPECT_EQ(b.Run(op, Icsp8Param(0x7FFFFFFF)).status, 1);  // size x 256 overflows
        EXPECT_EQ(b.FailInfo(), std::to_string(op) + ":Size 2147483647 reaches the EEPROM image\n");
        EXPECT_EQ(b.Run(op, Icsp8Param(-1)).status, 1);
        EXPECT_EQ(b.FailInfo(), std::to_string(op) + ":Size -1 not supported\n");
    }
    EXPECT_EQ(b.Stats().lastEdgeNs, 0u);
    EXPECT_EQ(b.ReadText("/.board/supplies").find(" on "), std::string::npos);
}

// In AUTO with the retry, a failing blank check walks on to the end of program memory and the
// EEPROM; Erase runs and the second one passes.
TEST(Icsp14, AutoBlankCheckRetry) {
    Icsp8Board b(Icsp14(), kPreset);
    std::vector<uint16_t> words(kWords, 0x3FFF);
    words[5] = 0x1000;
    b.SetWords(words);
    ParamBlock p = Icsp8Param(kSize, 0, "4");
    p.BlankRetry = 1 | kOpErase << 1;
    const RunResult r = b.Run(0, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(b.Stats().bulkErases, 2u);
    EXPECT_EQ(b.Stats().readFrames, 2 * (kWords + 256) + 2) << "a walk stopped early";
    EXPECT_EQ(std::count(r.records.begin(), r.records.end(), "139/0/BlankFLASH Error"), 1);
}

struct FailCase {
    const char* what;
    const char* board;
    int op;
    int mode;
    void (*chip)(const Icsp8Board&);
    const char* failInfo;  // %X: the image's word wordAt or EEPROM byte byteAt
    const char* text;
    int wordAt = -1;
    int byteAt = -1;
};

// The test image on the chip with one word or one EEPROM byte changed.
void ImageWithWord9(const Icsp8Board& b) {
    Image image;
    image.words[9] = 0x0AAA;
    b.SetWords(image.words);
    b.SetEeprom(image.eeprom);
}
void ImageWithByte3(const Icsp8Board& b) {
    Image image;
    image.eeprom[3] = 0x5A;
    b.SetWords(image.words);
    b.SetEeprom(image.eeprom);
}
void ErasedButByte7(const Icsp8Board& b) {
    std::vector<uint8_t> eeprom(256, 0xFF);
    eeprom[7] = 0x00;
    b.SetEeprom(eeprom);
}

const FailCase kCases[] = {
    {"program memory differs", "", kOpVerify, 0, ImageWithWord9, "3:000009-0AAA-%04X\n",
     "VerifyFLASH Error", 9},
    {"EEPROM differs", "", kOpVerify, 0, ImageWithByte3, "3:00F003-005A-%04X\n",
     "VerifyEEPROM Error", -1, 3},
    {"EEPROM not blank", "", kOpBlankCheck, 0, ErasedButByte7, "4:00F007-0000-00FF\n",
     "BlankEEPROM Error"},
    {"a word that will not program", "target.fault = bad-word\ntarget.badword = 0x123\n",
     kOpProgram, 0, nullptr, "1:000123-3FFF-%04X\n", "ProgramFLASH Error", 0x123},
    {"an EEPROM byte that will not program", "target.fault = bad-word\ntarget.badword = 0x2104\n",
     kOpProgram, 1, nullptr, "1:00F004-00FF-%04X\n", "ProgramEEPROM Error", -1, 4},
    {"an ID word that will not program", "target.fault = bad-word\ntarget.badword = 0x2001\n",
     kOpProgram, 1, nullptr, "1:000012-0034-0056\n", "Configword Error."},
    // Nobody answers: each read frame gives the floating line.
    {"no chip", "target.fault = no-chip\ntarget.float = 0\n", kOpProgram, 0, nullptr,
     "1:000000-0000-%04X\n", "ProgramFLASH Error", 0},
};

TEST(Icsp14, Failures) {
    for (const FailCase& c : kCases) {
        Icsp8Board b(Icsp14(), kPreset, c.board);
        if (c.chip) c.chip(b);
        const Image image;
        ParamBlock p = Icsp8Param(kSize, c.mode);
        SetConfigBlock(p, kConfigArea);
        const RunResult r = b.Run(c.op, p, image.Buffer());
        EXPECT_EQ(r.status, 1) << c.what << r.out;
        const int value = c.wordAt >= 0   ? image.words[static_cast<size_t>(c.wordAt)]
                          : c.byteAt >= 0 ? image.eeprom[static_cast<size_t>(c.byteAt)]
                                          : 0;
        char line[64];
        std::snprintf(line, sizeof line, c.failInfo, value);
        EXPECT_EQ(b.FailInfo(), line) << c.what;
        EXPECT_TRUE(r.Has(std::string("139/0/") + c.text)) << c.what;
        EXPECT_EQ(b.Breaches(), "") << c.what;
    }
}

}  // namespace
