// The SROM program against the chip flashed through its ROM's system calls: every operation and
// AUTO, the poll count on the LCD, the acquire's and the calls' failure lines, a protected
// chip opened by Erase, the protection mode's round trip and the partial last row.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ctl_board.h"
#include "pcpeer.h"
#include "project_file.h"
#include "sigrok.h"
#include "text_lines.h"

namespace {

constexpr int kReadId = 1, kProgram = 2, kRead = 3, kVerify = 4, kBlankCheck = 5, kErase = 6;
constexpr int kProtect = 7, kReadProtect = 8;
constexpr int32_t kIdByte = 0x12;  // bits 15..8 of the preset's silicon identification

ParamBlock SromParam(int64_t length, const char* autoSeq = "") {
    ParamBlock p = CtlParam(Srom(), length, 0, autoSeq);
    p.IdMaker = kIdByte;
    return p;
}

Bytes Head(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + long(n));
}

TEST(SromProgram, EveryOperationAndAuto) {
    for (const char* tags : {"_m1_", "_m10__er1_"}) {
        SCOPED_TRACE(tags);
        const bool remote = std::string(tags) == "_m1_";
        CtlBoard board(Srom());
        const Bytes image = PatternData(0, 0, 0x800);
        ParamBlock p = SromParam(0x800);
        for (int i = 0; i < 32; ++i) p.ConfigBlock[i] = uint8_t(i * 7);
        p.ConfigBlock[32] = 3;
        board.Box().WriteParam(p);
        board.Box().Write("/tmp/mmc/swd.prj", BuildProjectFile(p, {image}));
        auto run = [&](int op) {
            const ProbeResult r = board.Run(op, tags, ImageData(image));
            EXPECT_EQ(r.status, 5) << "op " << op << ": " << board.FailInfo() << r.out;
            return r;
        };
        run(kReadId);
        run(kBlankCheck);
        run(kProgram);
        EXPECT_EQ(Head(board.Region(kMainFlash), 0x800), image);
        run(kVerify);
        const ProbeResult read = run(kRead);
        if (remote) {
            ASSERT_EQ(read.blocks.size(), 1u);
            EXPECT_EQ(read.blocks[0], image);
        } else {
            const Bytes file = board.Box().Read("/tmp/mmc/swd.prj");
            EXPECT_EQ(Bytes(file.begin() + long(BufferOffset({image}, 0)),
                            file.begin() + long(BufferOffset({image}, 0)) + 0x800),
                      image);
        }
        run(kErase);
        EXPECT_EQ(board.Region(kMainFlash), Bytes(32 << 10, 0));
        run(kProtect);
        const Bytes rows = board.Region(kSromProtection);
        EXPECT_EQ(Head(rows, 32), Bytes(p.ConfigBlock, p.ConfigBlock + 32));
        EXPECT_EQ(rows[0x7F] & 0xF, 3);
        const ProbeResult back = run(kReadProtect);
        if (remote) {
            ASSERT_FALSE(back.blocks.empty());
            EXPECT_EQ(Head(back.blocks.back(), 33), Bytes(p.ConfigBlock, p.ConfigBlock + 33));
        }

        // AUTO: Erase, BlankCheck, Program, Verify on a chip with old contents.
        CtlBoard autoBoard(Srom());
        const ParamBlock a = SromParam(0x800, "6524");
        autoBoard.Box().WriteParam(a);
        autoBoard.Box().Write("/tmp/mmc/swd.prj", BuildProjectFile(a, {image}));
        autoBoard.SetRegion(kMainFlash, 0, Bytes(0x1000, 0x77));
        EXPECT_EQ(autoBoard.Run(0, tags, ImageData(image)).status, 5) << autoBoard.FailInfo();
        EXPECT_EQ(Head(autoBoard.Region(kMainFlash), 0x800), image);
        EXPECT_EQ(autoBoard.Region(kMainFlash)[0x800], 0) << "old contents past the image";
        EXPECT_EQ(board.Contentions() + autoBoard.Contentions(), 0u);
    }
}

// Each SROM wait shows its poll count in hexadecimal at positions 84 and 86.
TEST(SromProgram, PollCountOnTheLcd) {
    CtlBoard board(Srom());
    board.Box().WriteParam(SromParam(0x100));
    ASSERT_EQ(board.Run(kErase).status, 5) << board.FailInfo();
    // The erase takes 30 ms: about 60 polls of a few hundred microseconds each.
    const std::string line = pcpeer::Peer(board.Box().Root()).LcdLines()[3];
    const int count =
        std::stoi(line.substr(0, 2), nullptr, 16) << 8 | std::stoi(line.substr(2, 2), nullptr, 16);
    EXPECT_GT(count, 10) << line;
    EXPECT_LT(count, 500) << line;
}

TEST(SromProgram, FailureLines) {
    const struct {
        const char* what;
        const char* board;
        int op;
        int32_t idMaker;
        std::function<void(const CtlBoard&)> setup;
        const char* failInfo;
        const char* lcd;  // the start of LCD line 4, or nullptr
    } cases[] = {
        // User code holds the pins: the line stays high, the acknowledge reads 7.
        {"acquire missed", "target.flash-fault = pins-taken\n", kRead, kIdByte, nullptr,
         "3:0005DC-0007-FFFFFFFF\n", nullptr},
        {"test mode refused", "target.flash-fault = no-test-mode\n", kRead, kIdByte, nullptr,
         "3:000000-0000-0000\n", nullptr},
        {"ID mismatch", "", kReadId, 0x34, nullptr, "1:000012-0012-0093\n", "          12  93"},
        // A protected chip's row programming ends with an error status.
        {"SROM error", "", kProgram, kIdByte,
         [](const CtlBoard& b) {
             b.SetRegion(kSromProtection, 0x7C, {0, 0, 0, 0x02});
         },
         "2:F0000006-0000-0000\n", nullptr},
    };
    for (const auto& c : cases) {
        CtlBoard board(Srom(), c.board);
        ParamBlock p = SromParam(0x100);
        p.IdMaker = c.idMaker;
        board.Box().WriteParam(p);
        if (c.setup) c.setup(board);
        const ProbeResult r = board.Run(c.op);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(board.FailInfo(), c.failInfo) << c.what;
        if (c.lcd) {
            EXPECT_EQ(pcpeer::Peer(board.Box().Root()).LcdLines()[3].substr(10, 6),
                      std::string(c.lcd).substr(10, 6))
                << c.what;
        }
    }
}

// A protected chip: Erase opens it (which erases everything), acquires it again and erases.
TEST(SromProgram, EraseOpensAProtectedChip) {
    CtlBoard board(Srom());
    board.Box().WriteParam(SromParam(0x100));
    board.SetRegion(kMainFlash, 0, Bytes(0x100, 0x33));
    board.SetRegion(kSromProtection, 0, Bytes(32, 0xFF));
    board.SetRegion(kSromProtection, 0x7C, {0, 0, 0, 0x02});
    EXPECT_EQ(board.Run(kRead).status, 1) << "a protected chip's flash reads";
    ASSERT_EQ(board.Run(kErase).status, 5) << board.FailInfo();
    EXPECT_EQ(board.Region(kMainFlash), Bytes(32 << 10, 0));
    EXPECT_EQ(board.Region(kSromProtection)[0x7F] & 0xF, 1) << "open";
    EXPECT_EQ(board.Run(kRead).status, 5) << board.FailInfo();
}

// Protect then Read_Protect: a mode m written reads back as 1 - m for 0 and 1, as m from 2 up.
TEST(SromProgram, ProtectionModeRoundTrip) {
    for (int m : {0, 1, 2, 3}) {
        CtlBoard board(Srom());
        ParamBlock p = SromParam(0x100);
        p.ConfigBlock[32] = uint8_t(m);
        board.Box().WriteParam(p);
        ASSERT_EQ(board.Run(kProtect).status, 5) << m << ": " << board.FailInfo();
        const ProbeResult r = board.Run(kReadProtect);
        ASSERT_EQ(r.status, 5) << m << ": " << board.FailInfo();
        ASSERT_FALSE(r.blocks.empty());
        EXPECT_EQ(r.blocks.back()[32], m <= 1 ? 1 - m : m) << m;
    }
}

// 200 bytes: Program writes two rows, the second padded with erased bytes (0); Read, Verify
// and BlankCheck take the one whole row; GetBuf and PutBuf move the 200 bytes.
TEST(SromProgram, APartialRow) {
    CtlBoard board(Srom());
    board.Box().WriteParam(SromParam(200));
    const Bytes image = PatternData(0, 0, 200);
    ASSERT_EQ(board.Run(kProgram, "_m1_", ImageData(image)).status, 5) << board.FailInfo();
    Bytes want = image;
    want.resize(256, 0);
    EXPECT_EQ(Head(board.Region(kMainFlash), 256), want);
    EXPECT_EQ(board.Run(kVerify, "_m1_", ImageData(image)).status, 5) << board.FailInfo();
    const ProbeResult read = board.Run(kRead);
    ASSERT_EQ(read.status, 5) << board.FailInfo();
    ASSERT_EQ(read.blocks.size(), 1u);
    EXPECT_EQ(read.blocks[0].size(), 200u);
    EXPECT_EQ(Head(read.blocks[0], 128), Head(image, 128));
    board.SetRegion(kMainFlash, 150, {0x55});  // in the partial row: not blank-checked
    board.SetRegion(kMainFlash, 0, Bytes(128, 0));
    EXPECT_EQ(board.Run(kBlankCheck).status, 5) << board.FailInfo();
}

TEST(SromProgram, RangeExceedsBuffer) {
    CtlBoard board(Srom());
    board.Box().WriteParam(SromParam(0x200001));
    EXPECT_EQ(board.Run(kRead).status, 1);
    EXPECT_EQ(board.FailInfo(), "3:Range exceeds buffer\n");
    EXPECT_EQ(board.ClockEdges(), 0u);
}

}  // namespace

namespace {

// sigrok's SWD decoder on Program of one row: the acquire's line reset and identification, the
// power-up, SELECT and CSW, the test-mode write, then the row's 32 words into the latch, every
// transfer acknowledged OK with no parity error.
TEST(SromProgram, ARowAsTheDecoderReadsIt) {
    CtlBoard board(Srom(), "", {"SWCLK", "SWDIO"});
    board.Box().WriteParam(SromParam(128));
    const Bytes image = PatternData(0, 0, 128);
    const ProbeResult r = board.Run(kProgram, "_m1_", ImageData(image));
    ASSERT_EQ(r.status, 5) << board.FailInfo();
    const std::string decoded = SigrokDecode("vcd:downsample=50", board.Box().TraceOf(r.pid),
                                             "-P swd:swclk=SWCLK:swdio=SWDIO -A swd", 120);
    std::vector<std::string> seen;
    for (const std::string& line : Lines(decoded))
        if (line.rfind("swd-1: ", 0) == 0) seen.push_back(line.substr(7));
    const std::vector<std::string> acquire{"LINERESET",   "IDCODE",     "OK",         "0x0bb11477",
                                           "W CTRL/STAT", "OK",         "0x54000000", "W SELECT",
                                           "OK",          "0x00000000", "W AP0",      "OK",
                                           "0x00000002",  "W AP4",      "OK",         "0x40030014",
                                           "W APc",       "OK",         "0x80000000"};
    ASSERT_GE(seen.size(), acquire.size()) << decoded.substr(0, 2000);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + long(acquire.size())), acquire);
    // The latch words: TAR 0x20000108 + 4k, then DRW with the row's k-th word.
    int words = 0;
    for (size_t i = 0; i + 5 < seen.size(); ++i) {
        if (seen[i] != "W AP4" || seen[i + 3] != "W APc") continue;
        const uint32_t tar = uint32_t(std::stoul(seen[i + 2], nullptr, 16));
        if (tar < 0x20000108 || tar >= 0x20000188) continue;
        const uint32_t k = tar - 0x20000108;
        const uint32_t want =
            image[k] | image[k + 1] << 8 | image[k + 2] << 16 | uint32_t(image[k + 3]) << 24;
        EXPECT_EQ(uint32_t(std::stoul(seen[i + 5], nullptr, 16)), want) << k;
        ++words;
    }
    EXPECT_EQ(words, 32);
    for (const std::string& s : seen) EXPECT_EQ(s.find("ERROR"), std::string::npos) << s;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "FAULT"), 0);
}

}  // namespace
