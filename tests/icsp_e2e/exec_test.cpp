// mcu16_icsp24_exec against the profile-C chip, whose programming executive the model plays:
// every operation and AUTO, the protection word's bits, the executive written and read back over
// plain ICSP, and the failures the control program sees. The image is the fixed 44032
// instructions of the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "icsp_board.h"
#include "pcpeer.h"
#include "text_lines.h"

namespace {

constexpr const char* kPreset = "c-44032";
constexpr uint32_t kInstructions = 44032;
constexpr size_t kProtectionWord = 0x2AFF4;  // buffer offset
constexpr size_t kConfigWords = 0x2AFE0;

#define EXPECT_DONE(r, b) EXPECT_EQ((r).status, 5) << (r).out << (b).FailInfo() << (b).Breaches()

// The executive image the program carries, as the chip holds it (4 bytes per instruction).
Bytes ExecutiveImage() {
    std::ifstream in(EXECUTIVE_WORDS);
    Bytes image;
    for (std::string line; std::getline(in, line);) {
        const uint32_t w = std::stoul(line, nullptr, 16);
        image.insert(image.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                   static_cast<uint8_t>(w >> 16), 0});
    }
    return image;
}

// A program image whose protection word has its unimplemented bits set (they read 1), bits 1
// and 0 clear and bits 5 and 4 mixed.
Bytes ExecImage(unsigned seed) {
    Bytes image = InstructionImage(kInstructions, seed);
    image[kProtectionWord] = 0xDC;
    image[kProtectionWord + 1] = 0xFF;
    image[kProtectionWord + 2] = 0xFF;
    return image;
}

// The chip after Program: the image with the protection word's bits 1 and 0 set, pads 0.
Bytes Programmed(Bytes image) {
    image[kProtectionWord] |= 0x03;
    return WithoutPads(image);
}

ParamBlock ExecParam(const IcspBoard& b, const char* autoSeq = "") {
    ParamBlock p = IcspParam(b.Chip().deviceId, {0, 0, 5, 0}, autoSeq);
    std::snprintf(p.OpNames, sizeof p.OpNames, "%s",
                  "ReadId,Program,Read,Verify,BlankCheck,Erase,Security,ProgExcutive,ReadExcutive");
    return p;
}

struct ExecBoard : IcspBoard {
    explicit ExecBoard(const std::string& extra = "") : IcspBoard(Exec(), kPreset, extra) {
        SetExecutive(ExecutiveImage());
    }
};

std::string LcdLine4(const IcspBoard& b) {
    return pcpeer::Peer(b.Root()).LcdLines()[3];
}

// Over plain ICSP: ProgExcutive writes the image into executive memory, ReadExcutive returns it
// in data area 1, also after Program in one AUTO run; a ReadId with a wrong ID writes it too and
// succeeds, one with the right ID leaves it.
TEST(Exec, ExecutiveWrittenAndReadBack) {
    IcspBoard b(Exec(), kPreset);
    const Bytes executive = ExecutiveImage();
    ASSERT_EQ(executive.size(), 4u * 2048);
    ParamBlock p = ExecParam(b);
    RunResult r = b.Run(kOpReadId, p);
    EXPECT_DONE(r, b);
    EXPECT_NE(r.out.find("OK,Read Id "), std::string::npos);
    EXPECT_EQ(b.Executive(), ErasedImage(2048)) << "the right ID writes nothing";

    p.IdDevice = 0x1234;
    r = b.Run(kOpReadId, p);
    EXPECT_DONE(r, b);
    EXPECT_NE(r.out.find("OK,Read Id "), std::string::npos);
    EXPECT_EQ(b.Executive(), executive) << "a wrong ID writes the executive";
    EXPECT_EQ(b.Stats().pairWrites, 1024u);

    b.SetExecutive(ErasedImage(2048));
    EXPECT_DONE(b.Run(kOpProgExcutive, p), b);
    EXPECT_EQ(b.Executive(), executive);

    r = b.Run(kOpReadExcutive, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(r.readBack, executive);
    EXPECT_TRUE(r.Has("131/1/0")) << "data area 1";

    // Read's walk leaves its own count; ReadExcutive counts from 0 again.
    r = b.Run(0, ExecParam(b, "39"), ExecImage(1));
    EXPECT_DONE(r, b);
    ASSERT_GE(r.readBack.size(), executive.size());
    EXPECT_EQ(Bytes(r.readBack.end() - static_cast<long>(executive.size()), r.readBack.end()),
              executive);
    EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();
}

// Program, Verify, Read (the image in the instruction layout, the configuration words high byte
// first in the ConfigBlock) and BlankCheck of the programmed chip; Security clears the
// protection word's bits 1 and 0 by writing the last rows again; Erase, then BlankCheck passes.
TEST(Exec, ProgramVerifyReadSecurityErase) {
    ExecBoard b;
    const ParamBlock p = ExecParam(b);
    const Bytes image = ExecImage(3);
    EXPECT_DONE(b.Run(kOpProgram, p, image), b);
    const Bytes chip = Programmed(image);
    EXPECT_EQ(b.Memory(), chip);
    EXPECT_EQ(b.Stats().enhancedEntries, 1u);
    EXPECT_EQ(b.Stats().doublePrograms, 0u);

    EXPECT_DONE(b.Run(kOpVerify, p, image), b);

    RunResult r = b.Run(kOpRead, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(r.readBack, chip);
    ASSERT_FALSE(r.blocks.empty());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.blocks.back()[2 * i], chip[kConfigWords + 4 * i + 1]) << "word " << i;
        EXPECT_EQ(r.blocks.back()[2 * i + 1], chip[kConfigWords + 4 * i]) << "word " << i;
    }
    // The read image programs the same chip again: Verify of it passes.
    EXPECT_DONE(b.Run(kOpVerify, p, r.readBack), b);

    r = b.Run(kOpBlankCheck, p);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(b.FailInfo(), "5:000000-0000-0000\n");

    EXPECT_DONE(b.Run(kOpSecurity, p, image), b);
    EXPECT_EQ(b.Memory()[kProtectionWord] & 0x03, 0) << "the code protected";
    EXPECT_EQ(b.Memory()[kProtectionWord] & 0x30, image[kProtectionWord] & 0x30);
    EXPECT_EQ(b.Stats().doublePrograms, (0x2B000u - 0x28000u) / 8) << "rows written again";

    EXPECT_DONE(b.Run(kOpErase, p), b);
    EXPECT_EQ(b.Memory(), ErasedImage(kInstructions));
    EXPECT_EQ(b.Executive(), ExecutiveImage()) << "the erase keeps executive memory";
    r = b.Run(kOpBlankCheck, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(LcdLine4(b).substr(0, 2), "AA");
    EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();
    EXPECT_EQ(b.Stats().contentions, 0u);
}

// AUTO from a project on the card: Erase, BlankCheck, Program, Verify.
TEST(Exec, AutoFromTheProjectFile) {
    ExecBoard b;
    b.SetMemory(InstructionImage(kInstructions, 9));
    const Bytes image = ExecImage(4);
    const RunResult r = b.RunFromFile(0, ExecParam(b, "6524"), image);
    EXPECT_DONE(r, b);
    EXPECT_EQ(b.Memory(), Programmed(image));
    EXPECT_EQ(b.Stats().violations, 0u) << b.Breaches();
}

// In AUTO with the retry, a blank check that fails reads the answer's second word and powers off;
// Erase runs and the second blank check passes.
TEST(Exec, AutoBlankCheckRetry) {
    ExecBoard b;
    b.SetMemory(InstructionImage(kInstructions, 9));
    ParamBlock p = ExecParam(b, "5");
    p.BlankRetry = 1 | 6 << 1;
    const RunResult r = b.Run(0, p);
    EXPECT_DONE(r, b);
    EXPECT_EQ(b.Memory(), ErasedImage(kInstructions));
    EXPECT_EQ(b.Stats().executiveCommands, 2u);
    EXPECT_EQ(b.Breaches(), "") << "every response word clocked out";
}

// Every connection of the executive program sets the supply levels again: ReadId with a wrong ID
// opens its own and ProgExcutive's. VCC, then channel 2.
TEST(Exec, SupplyLevelsAtEveryOpen) {
    IcspBoard b(Exec(), kPreset);
    ParamBlock p = ExecParam(b);
    p.IdDevice = 0x1234;
    b.Remove("/.board/supplies");
    EXPECT_DONE(b.Run(kOpReadId, p), b);
    const std::vector<std::string> connection{"ch1 off code=39 3.3V", "ch2 off code=39 0.6V",
                                              "ch1 on code=39 3.3V",  "ch2 on code=39 0.6V",
                                              "ch1 off code=39 3.3V", "ch2 off code=39 0.6V"};
    std::vector<std::string> want = connection;
    want.insert(want.end(), connection.begin(), connection.end());
    EXPECT_EQ(Lines(b.ReadText("/.board/supplies")), want);
}

struct FailCase {
    const char* what;
    const char* board;
    int op;
    void (*chip)(IcspBoard&);
    const char* failInfo;
    const char* text;  // record 139 sent before the failure
    const char* lcd;   // line 4 of the LCD as the failure left it (prefix), or nullptr
    uint32_t pollReads = 0;
};

void NoExecutive(IcspBoard& b) {
    b.SetExecutive(ErasedImage(2048));
}
// Row 3 (address 0x180) already programmed: the executive's read-back of it differs.
void ProgrammedRow3(IcspBoard& b) {
    Bytes chip = ErasedImage(kInstructions);
    std::fill(chip.begin() + 0x300, chip.begin() + 0x400, 0);
    b.SetMemory(chip);
}
void OneWordDiffers(IcspBoard& b) {
    Bytes chip = Programmed(ExecImage(5));
    chip[4 * 100] ^= 0x40;
    chip[4 * 100 + 1] = 0x12;
    b.SetMemory(chip);
}
void ProgrammedChip(IcspBoard& b) {
    b.SetMemory(Programmed(ExecImage(5)));
}

const FailCase kCases[] = {
    {"no executive", "", kOpProgram, NoExecutive, "2:000000-0000-0000\n", nullptr, "AA"},
    {"row response missing", "", kOpProgram, ProgrammedRow3, "2:000000-0000-0000\n", nullptr,
     "0000            80"},
    {"read response missing", "target.fault = exec-fail\n", kOpRead, nullptr,
     "3:000000-0000-0000\n", nullptr, "0000            BB"},
    {"verify difference", "", kOpVerify, OneWordDiffers, "4:000000-%04X-%04X\n", nullptr, nullptr},
    {"not blank", "", kOpBlankCheck, ProgrammedChip, "5:000000-0000-0000\n", nullptr, nullptr},
    {"erase poll", "target.fault = wr-stuck-erase\n", kOpErase, nullptr, "6:000000-0000-0000\n",
     "Erase Error.", nullptr, 5001},
    {"executive poll", "target.fault = wr-stuck-word\n", kOpProgExcutive, NoExecutive,
     "8:000000-0000-0000\n", "Programxecutive Error.", nullptr, 5001},
};

TEST(Exec, Failures) {
    for (const FailCase& c : kCases) {
        ExecBoard b(c.board);
        if (c.chip) c.chip(b);
        Bytes image = ExecImage(5);
        image[4 * 100 + 1] = 0x34;  // a buffer value that prints as four digits
        const Bytes chipBefore = b.Memory();
        const RunResult r = b.Run(c.op, ExecParam(b), image);
        EXPECT_EQ(r.status, 1) << c.what << r.out;
        char line[64];
        std::snprintf(line, sizeof line, c.failInfo,
                      chipBefore[4 * 100] | chipBefore[4 * 100 + 1] << 8,
                      image[4 * 100] | image[4 * 100 + 1] << 8);
        EXPECT_EQ(b.FailInfo(), line) << c.what;
        EXPECT_EQ(r.Has(std::string("139/0/") + (c.text ? c.text : "")), c.text != nullptr)
            << c.what;
        if (c.lcd) {
            EXPECT_EQ(LcdLine4(b).substr(0, std::string(c.lcd).size()), c.lcd) << c.what;
        }
        if (c.pollReads) {
            EXPECT_EQ(b.Stats().regoutSinceStart, c.pollReads) << c.what;
        }
    }
}

}  // namespace
