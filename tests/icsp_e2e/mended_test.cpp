// Where the programs do what their users need instead of what was first asked: size and layout
// pairs that no page walk can end refused before the chip is touched, the Security value that
// clears only the code-protect bits, and the configuration-word programs' Verify after Program in
// one AUTO run reading the chip. (The 256k Erase that gives up after 3000 polls is among the
// failures.)
#include <gtest/gtest.h>

#include "icsp_board.h"

namespace {

using Words = std::array<int32_t, 4>;

struct Refusal {
    const IcspProgram& program;
    const char* preset;
    Words words;
    int op;
    const char* failInfo;
};

const Refusal kRefusals[] = {
    {Cfgreg(), "a-87552", {0, 0, 6, 0}, kOpProgram, "2:Size index 6 not for layout 0\n"},
    {Cfgreg(), "a-87552", {1, 0, 5, 0}, kOpRead, "3:Size index 5 not for layout 1\n"},
    {Cfgreg(), "a-87552", {0, 0, 3, 0}, kOpVerify, "4:Size index 3 not for layout 0\n"},
    {Cfgreg(), "a-87552", {1, 0, 9, 0}, kOpBlankCheck, "5:Size index 9 not for layout 1\n"},
    {CfgregLite(), "a-22016", {0, 0, 5, 0}, kOpProgram, "2:Size index 5 not supported\n"},
    {CfgregLite(), "a-22016", {0, 0, 6, 0}, kOpVerify, "4:Size index 6 not supported\n"},
    {CfgregLite(), "a-22016", {0, 0, -1, 0}, kOpRead, "3:Size index -1 not supported\n"},
    {Cfgword128k(), "b32-44032", {0, 6, 0, 0}, kOpProgram, "2:Size index 6 not for layout 0\n"},
    {Cfgword128k(), "b32-44032", {0, 6, 0, 0}, kOpSecurity, "7:Size index 6 not supported\n"},
    {Cfgword128k(), "b32-44032", {0, 5, 0, 0}, kOpRead, "3:Size index 5 not for layout 0\n"},
    {Cfgword128k(), "b32-44032", {1, 0, 0, 0}, kOpBlankCheck, "5:Size index 0 not for layout 1\n"},
    {Cfgword128k(), "b32-44032", {1, 4, 0, 0}, kOpVerify, "4:Size index 4 not for layout 1\n"},
    {Cfgword256k(), "b54-87552", {3, 0, 0, 0}, kOpSecurity, "7:Size index 3 not supported\n"},
};

// Refused before a supply switches or PGC moves.
TEST(Mended, UnwalkableSizesRefusedBeforeTheChipIsTouched) {
    for (const Refusal& c : kRefusals) {
        IcspBoard b(c.program, c.preset);
        const std::string what = std::string(c.program.name) + " op " + std::to_string(c.op) +
                                 " words " + std::to_string(c.words[0]) + "," +
                                 std::to_string(c.words[1]) + "," + std::to_string(c.words[2]);
        const RunResult r = b.Run(c.op, IcspParam(b.Chip().deviceId, c.words));
        EXPECT_EQ(r.status, 1) << what << r.out;
        EXPECT_EQ(b.FailInfo(), c.failInfo) << what;
        EXPECT_EQ(b.Stats().lastEdgeNs, 0u) << what;
        EXPECT_EQ(b.ReadText("/.board/supplies").find(" on "), std::string::npos) << what;
    }
}

// A layout value that names no walk still ends the data operations as a success, untouched.
TEST(Mended, OtherLayoutValuesStillSucceedWithoutAClock) {
    struct Case {
        const IcspProgram& program;
        const char* preset;
        Words words;
    };
    for (const Case& c :
         {Case{Cfgreg(), "a-87552", {2, 0, 6, 0}}, Case{Cfgword256k(), "b54-87552", {3, 0, 0, 0}},
          Case{Cfgword128k(), "b32-44032", {2, 5, 0, 0}}}) {
        IcspBoard b(c.program, c.preset);
        for (const int op : {kOpProgram, kOpRead, kOpVerify, kOpBlankCheck}) {
            const RunResult r = b.Run(op, IcspParam(b.Chip().deviceId, c.words));
            EXPECT_EQ(r.status, 5) << c.program.name << " op " << op << r.out << b.FailInfo();
            EXPECT_TRUE(r.blocks.empty()) << c.program.name << " op " << op;
        }
        EXPECT_EQ(b.Stats().lastEdgeNs, 0u) << c.program.name;
    }
}

// Configuration word 1 after Security keeps every bit but 15 and 13 (flash only clears bits, and
// the ConfigBlock may come from the project rather than the chip); the chip then reads all
// zeros until Erase clears the protection.
TEST(Mended, SecurityClearsOnlyTheProtectBitsUntilErase) {
    struct Case {
        const IcspProgram& program;
        const char* preset;
        Words words;
        int block;  // ConfigBlock byte with bits 15..8 of configuration word 1
    };
    for (const Case& c : {Case{Cfgword256k(), "b54-22016", {1, 0, 0, 0}, 13},
                          Case{Cfgword128k(), "b32-5632", {0, 0, 0, 0}, 5}}) {
        IcspBoard b(c.program, c.preset);
        const uint32_t n = b.Chip().instructions;
        Bytes chip = InstructionImage(n, 3);
        const uint32_t word1 = 0xA6F7C3;  // bits 15 and 13 set, others mixed
        chip[4 * (n - 1)] = 0xC3;
        chip[4 * (n - 1) + 1] = 0xF7;
        chip[4 * (n - 1) + 2] = 0xA6;
        b.SetMemory(chip);
        ParamBlock p = IcspParam(b.Chip().deviceId, c.words);
        p.ConfigBlock[c.block] = 0xFF;  // as a project might hold it
        RunResult r = b.Run(kOpSecurity, p);
        ASSERT_EQ(r.status, 5) << c.program.name << r.out << b.FailInfo();
        const Bytes after = b.Memory();
        const uint32_t got =
            after[4 * (n - 1)] | after[4 * (n - 1) + 1] << 8 | after[4 * (n - 1) + 2] << 16;
        EXPECT_EQ(got, word1 & ~0xA000u) << c.program.name << std::hex << " word 1 " << got;

        r = b.Run(kOpRead, p);
        ASSERT_EQ(r.status, 5) << c.program.name << b.FailInfo();
        EXPECT_EQ(r.readBack, Bytes(4 * size_t{n}, 0)) << c.program.name << ": not protected";
        EXPECT_EQ(b.Run(kOpErase, p).status, 5) << c.program.name << b.FailInfo();
        r = b.Run(kOpRead, p);
        EXPECT_EQ(r.readBack, ErasedImage(n)) << c.program.name << ": still protected";
        EXPECT_EQ(b.Breaches(), "") << c.program.name;
    }
}

// Verify right after Program in one AUTO run compares the chip: on a chip that Program cannot
// set (all bits already 0) it fails.
TEST(Mended, AutoVerifyAfterProgramReadsTheChip) {
    struct Case {
        const IcspProgram& program;
        const char* preset;
        Words words;
        uint32_t instructions;
    };
    for (const Case& c : {Case{Cfgword128k(), "b32-5632", {0, 0, 0, 0}, 5632},
                          Case{Cfgword256k(), "b54-22016", {1, 0, 0, 0}, 22016}}) {
        IcspBoard b(c.program, c.preset);
        b.SetMemory(Bytes(4 * size_t{c.instructions}, 0));
        Bytes image = InstructionImage(c.instructions, 4);
        image[0] = 0x5A;
        const RunResult r = b.Run(0, IcspParam(b.Chip().deviceId, c.words, "24"), image);
        EXPECT_EQ(r.status, 1) << c.program.name << r.out;
        EXPECT_EQ(b.FailInfo(), "4:000000-0000-005A\n") << c.program.name;
        EXPECT_TRUE(r.Has("139/0/VerifyCodeMemory Error")) << c.program.name;
    }
}

}  // namespace
