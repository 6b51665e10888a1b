// Failures of the 16-bit ICSP programs as the control program finds them: exit status 1, the
// FailInfo line, the text sent first or the console line, and for a write bit that never clears
// the number of reads the poll made.
#include <gtest/gtest.h>

#include <functional>

#include "icsp_board.h"

namespace {

using Words = std::array<int32_t, 4>;

struct Target {
    const IcspProgram& program;
    const char* preset;
    Words words;
    uint32_t instructions;
};
const Target kLite{CfgregLite(), "a-22016", {0, 0, 2, 0}, 2048};
const Target kWords256{Cfgword256k(), "b54-22016", {1, 0, 0, 0}, 22016};
const Target kWords128{Cfgword128k(), "b32-5632", {0, 0, 0, 0}, 5632};
const Target kRegs{Cfgreg(), "a-44032", {0, 0, 5, 0}, 44032};

// The chip holding the test image as Program leaves it (configuration word 1 unprotected), one
// byte of instruction `at` (byte 0, 1 or 2) changed.
std::function<void(const IcspBoard&)> Programmed(uint32_t at = 0, int byte = 0, uint8_t value = 0) {
    return [=](const IcspBoard& b) {
        Bytes chip = InstructionImage(b.Chip().instructions, 5);
        if (b.Chip().profile->configRegisterBase == 0) chip[chip.size() - 3] |= 0x30;
        if (value != 0) chip[4 * at + byte] = value;
        b.SetMemory(chip);
    };
}

struct FailCase {
    const char* what;
    const Target& target;
    const char* board;  // extra board description lines
    int op;
    std::function<void(const IcspBoard&)> chip;
    const char* failInfo;
    const char* text;     // record 139 sent before the failure
    const char* console;  // or the console line
    uint32_t pollReads;   // reads of the last write-bit poll, when it never cleared
    // The byte that fills %04X: the buffer's (Verify) or the chip's (BlankCheck) at this offset.
    size_t byteAt = 0;
};

constexpr const char* kStuck = "target.fault = wr-stuck\n";

const FailCase kCases[] = {
    {"wrong ID", kLite, "", kOpReadId, nullptr, "1:000000-0000-1A03\n", nullptr,
     "Error: read ID error dev:1a03,\n"},
    {"wrong ID", kRegs, "", kOpReadId, nullptr, "1:000000-0000-1A05\n", nullptr,
     "Error: read ID error dev:1a05,\n"},
    {"wrong ID", kWords256, "", kOpReadId, nullptr, "1:000000-0000-2B01\n", nullptr,
     "Error: read ID error dev:2b01,\n"},
    {"wrong ID", kWords128, "", kOpReadId, nullptr, "1:000000-0000-3C00\n", nullptr,
     "Error: read ID error dev:3c00,\n"},
    // Nobody answers: REGOUT reads the floating PGD on every bit.
    {"no chip, PGD floating high", kLite, "target.fault = no-chip\n", kOpReadId, nullptr,
     "1:000000-0000-FFFFFFFF\n", nullptr, "Error: read ID error dev:ffff,\n"},
    {"no chip, PGD floating low", kWords128, "target.fault = no-chip\ntarget.float = 0\n",
     kOpReadId, nullptr, "1:000000-0000-0000\n", nullptr, "Error: read ID error dev:0,\n"},
    // Verify fails with the offset of the block (registers family) or of the instruction pair.
    {"verify difference", kLite, "", kOpVerify, Programmed(5, 1, 0x12), "4:000000-0012-%04X\n",
     "VerifyCodeMemory Error", nullptr, 0, 4 * 5 + 1},
    {"verify difference", kWords256, "", kOpVerify, Programmed(101, 2, 0x34),
     "4:000190-0034-%04X\n", "VerifyCodeMemory Error", nullptr, 0, 4 * 101 + 2},
    {"configuration word 2", kWords256, "", kOpVerify, Programmed(22014, 0, 0x56),
     "4:0157F8-0056-%04X\n", "ConfigWord Error.", nullptr, 0, 4 * 22014},
    {"configuration word 2", kWords128, "", kOpVerify, Programmed(5630, 0, 0x56),
     "4:0057F8-0056-%04X\n", "VerifyCodeMemory Error", nullptr, 0, 4 * 5630},
    {"blank check of a programmed chip", kLite, "", kOpBlankCheck, Programmed(),
     "5:000000-%04X-00FF\n", "BlankCheckCodeMemory Error"},
    {"blank check of a programmed chip", kWords256, "", kOpBlankCheck, Programmed(),
     "5:000000-%04X-00FF\n", "BlankCheckCodeMemory Error"},
    // The write bit never clears: each poll gives up at its own read.
    {"row poll", kLite, kStuck, kOpProgram, nullptr, "2:000000-0000-0000\n", "Program Error.",
     nullptr, 5001},
    {"erase poll", kLite, kStuck, kOpErase, nullptr, "6:000000-0000-0000\n", "Erase Error.",
     nullptr, 5001},
    {"configuration poll", kLite, "target.fault = wr-stuck-config\n", kOpProgram, nullptr,
     "2:000000-0000-0000\n", "Write Configword error.", nullptr, 5001},
    {"security poll", kLite, kStuck, kOpSecurity, nullptr, "7:000000-0000-0000\n",
     "Security Error.", nullptr, 5001},
    {"row poll", kWords256, kStuck, kOpProgram, nullptr, "2:000000-0000-0000\n", "Program Error.",
     nullptr, 1001},
    {"security poll", kWords256, kStuck, kOpSecurity, nullptr, "7:000000-0000-0000\n",
     "Security Error.", nullptr, 1001},
    {"erase poll", kWords256, kStuck, kOpErase, nullptr, "6:000000-0000-0000\n", "Erase Error.",
     nullptr, 3000},
    {"row poll", kWords128, kStuck, kOpProgram, nullptr, "2:000000-0000-0000\n", "Program Error.",
     nullptr, 2001},
    {"security poll", kWords128, kStuck, kOpSecurity, nullptr, "7:000000-0000-0000\n",
     "Security Error.", nullptr, 2001},
    {"erase poll", kWords128, "target.fault = wr-stuck-erase\n", kOpErase, nullptr,
     "6:000000-0000-0000\n", "Erase Error.", nullptr, 2001},
    {"kept word's write-back poll", kWords128, "target.fault = wr-stuck-word\n", kOpErase, nullptr,
     "6:000000-0000-0000\n", "Erase Error.", nullptr, 2001},
};

TEST(Failures, FailInfoTextsAndPollCounts) {
    for (const FailCase& c : kCases) {
        IcspBoard b(c.target.program, c.target.preset, c.board);
        ParamBlock p = IcspParam(b.Chip().deviceId, c.target.words);
        if (c.op == kOpReadId) p.IdDevice = 0x0F0F;
        if (c.chip) c.chip(b);
        const Bytes image = InstructionImage(c.target.instructions, 5);
        const Bytes before = b.Memory();
        const RunResult r = b.Run(c.op, p, image);
        const std::string what = std::string(c.what) + " (" + c.target.program.name + ")";
        EXPECT_EQ(r.status, 1) << what << "\n" << r.out;
        char line[64];
        std::snprintf(line, sizeof line, c.failInfo,
                      c.op == kOpVerify ? image[c.byteAt] : before[c.byteAt]);
        EXPECT_EQ(b.FailInfo(), line) << what;
        EXPECT_EQ(r.Has(std::string("139/0/") + (c.text ? c.text : "")), c.text != nullptr) << what;
        if (c.console) {
            EXPECT_NE(r.out.find(c.console), std::string::npos) << what << r.out;
        }
        if (c.pollReads) {
            EXPECT_EQ(b.Stats().regoutSinceStart, c.pollReads) << what;
        }
        EXPECT_TRUE(r.records.empty() || r.records.back().rfind("128/", 0) != 0)
            << what << ": the operation was reported as ended";
        if (c.op != kOpProgram && c.op != kOpErase && c.op != kOpSecurity) {
            EXPECT_EQ(b.Memory(), before) << what << ": the chip changed";
        }
        EXPECT_EQ(b.Breaches(), "") << what;
    }
}

}  // namespace
