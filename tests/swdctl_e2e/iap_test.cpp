// The ROM-IAP program against the chip whose ROM routine writes its flash: every operation and
// AUTO, the routine's statuses as failure lines, the program's own failures, its engine's
// clean turnarounds.
#include <gtest/gtest.h>

#include <functional>

#include "ctl_board.h"
#include "pcpeer.h"
#include "project_file.h"
#include "sigrok.h"
#include "text_lines.h"

namespace {

constexpr int kReadId = 1, kProgram = 2, kRead = 3, kVerify = 4, kErase = 5, kBlankCheck = 6;

Bytes Head(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + long(n));
}

// An image as the chip boots it: its first word, the initial stack pointer, in SRAM.
Bytes BootImage(size_t n, uint32_t sp = 0x02001000) {
    Bytes image = PatternData(0, 0, int(n));
    for (int i = 0; i < 4; ++i) image[i] = uint8_t(sp >> (8 * i));
    return image;
}

// AUTO: Erase, BlankCheck, Program, Verify and Read in one process.
TEST(IapProgram, Auto) {
    for (const char* tags : {"_m1_", "_m10_"}) {
        SCOPED_TRACE(tags);
        CtlBoard board(Iap());
        const Bytes image = BootImage(0x800);
        const ParamBlock p = CtlParam(Iap(), 0x800, 0, "56243");
        board.Box().WriteParam(p);
        board.Box().Write("/tmp/mmc/swd.prj", BuildProjectFile(p, {image}));
        board.SetRegion(kMainFlash, 0, Bytes(0x1000, 0x00));
        const ProbeResult r = board.Run(0, tags, ImageData(image));
        EXPECT_EQ(r.status, 5) << board.FailInfo() << r.out;
        EXPECT_EQ(Head(board.Region(kMainFlash), 0x800), image);
    }
}

TEST(IapProgram, EveryOperation) {
    constexpr int64_t kLength = 0x1000;
    CtlBoard board(Iap());
    board.Box().WriteParam(CtlParam(Iap(), kLength));
    const Bytes image = BootImage(kLength);
    for (int op : {kReadId, kBlankCheck, kProgram, kVerify}) {
        const ProbeResult r = board.Run(op, "_m1_", ImageData(image));
        EXPECT_EQ(r.status, 5) << "op " << op << ": " << board.FailInfo() << r.out;
    }
    EXPECT_EQ(Head(board.Region(kMainFlash), kLength), image);
    const ProbeResult read = board.Run(kRead);
    ASSERT_EQ(read.status, 5) << board.FailInfo();
    ASSERT_EQ(read.blocks.size(), 1u);
    EXPECT_EQ(read.blocks[0], image);
    EXPECT_EQ(board.Run(kErase).status, 5) << board.FailInfo();
    EXPECT_EQ(board.Region(kMainFlash), Bytes(512 << 10, 0xFF));
    EXPECT_EQ(board.Contentions(), 0u);
}

}  // namespace

namespace {

struct IapFail {
    const char* what;
    const char* preset;  // another chip, or nullptr
    const char* board;
    int op;
    std::function<void(const CtlBoard&)> setup;
    const char* failInfo;
};

TEST(IapProgram, FailureLines) {
    const Bytes image = BootImage(0x400);
    const IapFail cases[] = {
        // A Cortex-M0 part's SW-DP answers with its own IDCODE.
        {"another IDCODE", "m0-halfword-64k", "", kBlankCheck, nullptr, "6:BB11477-00AC-00AC\n"},
        {"another IDCODE, ReadId", "m0-halfword-64k", "", kReadId, nullptr,
         "1:BB11477-00AC-00AC\n"},
        {"another IDCODE, Program", "m0-halfword-64k", "", kProgram, nullptr,
         "2:BB11477-00AC-00AC\n"},
        {"another IDCODE, Read", "m0-halfword-64k", "", kRead, nullptr, "3:BB11477-00AC-00AC\n"},
        {"another IDCODE, Verify", "m0-halfword-64k", "", kVerify, nullptr,
         "4:BB11477-00AC-00AC\n"},
        {"another IDCODE, Erase", "m0-halfword-64k", "", kErase, nullptr, "5:BB11477-00AC-00AC\n"},
        {"read parity", nullptr, "target.fault = bad-parity\n", kRead, nullptr,
         "3:000001-00CD-00CD\n"},
        {"IAP busy: prepare", nullptr, "target.flash-fault = busy\n", kProgram, nullptr,
         "2:00000B-0000-0000\n"},
        {"IAP busy: blank check", nullptr, "target.flash-fault = busy\n", kBlankCheck, nullptr,
         "6:00000B-0000-0000\n"},
        {"sectors not prepared: copy", nullptr, "target.flash-fault = lock\n", kProgram, nullptr,
         "2:000009-00A8-00A8\n"},
        {"sectors not prepared: erase", nullptr, "target.flash-fault = lock\n", kErase, nullptr,
         "5:000009-0000-0000\n"},
        // The block at 0x100, the word at its offset 8.
        {"compare", nullptr, "", kVerify,
         [&image](const CtlBoard& b) {
             b.SetRegion(kMainFlash, 0, image);
             b.SetRegion(kMainFlash, 0x108, {0, 0, 0, 0});
         },
         "4:000108-00A9-00A9\n"},
        {"blank check", nullptr, "", kBlankCheck,
         [](const CtlBoard& b) {
             b.SetRegion(kMainFlash, 0x7004, {0x34, 0x12, 0, 0});
         },
         "6:000000-7004-1234\n"},
    };
    for (const IapFail& c : cases) {
        const CtlProgram program{Iap().name, Iap().path, c.preset ? c.preset : Iap().preset,
                                 Iap().opNames};
        CtlBoard board(program, c.board);
        ParamBlock p = CtlParam(Iap(), 0x400);
        p.IdMaker = p.IdDevice = 0;
        board.Box().WriteParam(p);
        if (c.setup) c.setup(board);
        const ProbeResult r = board.Run(c.op, "_m1_", ImageData(image));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(board.FailInfo(), c.failInfo) << c.what;
        EXPECT_EQ(board.Contentions(), 0u) << c.what;
    }
}

// The calls after the first block's core reset run on the image's own stack: a first word that
// is no SRAM address makes the next call fault, and it never returns to the trap.
TEST(IapProgram, NoRamStackFailsAfterTheFirstBlock) {
    CtlBoard board(Iap());
    board.Box().WriteParam(CtlParam(Iap(), 0x400));
    const Bytes image = BootImage(0x400, 0x30000000);
    EXPECT_EQ(board.Run(kProgram, "_m1_", ImageData(image)).status, 1);
    EXPECT_EQ(board.FailInfo(), "2:0000BD-00BD-00BD\n");
    const Bytes flash = board.Region(kMainFlash);
    EXPECT_EQ(Head(flash, 0x100), Head(image, 0x100)) << "the first block is written";
    EXPECT_EQ(Bytes(flash.begin() + 0x100, flash.begin() + 0x200), Bytes(0x100, 0xFF));
}

// A length that is no multiple of 256 gives one more block, padded with 0xFF (erased flash),
// not with whatever the DataBuffer held past the range; Verify compares the same.
TEST(IapProgram, APartialBlockIsPaddedWithErasedBytes) {
    CtlBoard board(Iap());
    board.Box().WriteParam(CtlParam(Iap(), 0x180));
    const Bytes image = BootImage(0x200);  // the PC would send more than the range
    ASSERT_EQ(board.Run(kProgram, "_m1_", ImageData(image)).status, 5) << board.FailInfo();
    const Bytes flash = board.Region(kMainFlash);
    EXPECT_EQ(Head(flash, 0x180), Head(image, 0x180));
    EXPECT_EQ(Bytes(flash.begin() + 0x180, flash.begin() + 0x200), Bytes(0x80, 0xFF));
    EXPECT_EQ(board.Run(kVerify, "_m1_", ImageData(image)).status, 5) << board.FailInfo();
}

// A range the DataBuffer cannot hold ends every handler that takes the range before the
// first clock edge, and the chip keeps its contents.
TEST(IapProgram, RangeExceedsBuffer) {
    for (int op : {kProgram, kRead, kVerify}) {
        CtlBoard board(Iap());
        board.Box().WriteParam(CtlParam(Iap(), 0x200001));
        board.SetRegion(kMainFlash, 0, Bytes(0x100, 0x5A));
        EXPECT_EQ(board.Run(op).status, 1) << "op " << op;
        EXPECT_EQ(board.FailInfo(), std::to_string(op) + ":Range exceeds buffer\n");
        EXPECT_EQ(board.ClockEdges(), 0u) << "op " << op;
        EXPECT_EQ(Head(board.Region(kMainFlash), 0x100), Bytes(0x100, 0x5A)) << "op " << op;
    }
}

// Erase takes sectors 0 to 15 whatever the range, without the mask; Program, Verify and
// BlankCheck run masked; ReadId leaves the target powered.
TEST(IapProgram, EraseMaskAndReadId) {
    CtlBoard board(Iap());
    board.Box().WriteParam(CtlParam(Iap(), 0x100));
    board.SetRegion(kMainFlash, 0, Bytes(512 << 10, 0x5A));
    uint64_t before = board.UnmaskedEdges();
    ASSERT_EQ(board.Run(kErase).status, 5) << board.FailInfo();
    EXPECT_EQ(board.Region(kMainFlash), Bytes(512 << 10, 0xFF));
    EXPECT_GT(board.UnmaskedEdges(), before);
    const Bytes image = BootImage(0x100);
    for (int op : {kProgram, kVerify, kBlankCheck}) {
        before = board.UnmaskedEdges();
        board.Run(op, "_m1_", ImageData(image));
        EXPECT_EQ(board.UnmaskedEdges(), before) << "op " << op;
    }
    ASSERT_EQ(board.Run(kReadId).status, 5) << board.FailInfo();
    EXPECT_TRUE(pcpeer::Peer(board.Box().Root()).Supply(1).on) << "left powered";
}

}  // namespace

namespace {

// sigrok's SWD decoder on ReadId (the connect and the core set-up): request parity (a bad one
// would leave the decoder without a request), acknowledges OK and the data of the connect's
// transfers as the program means them.
TEST(IapProgram, ConnectAsTheDecoderReadsIt) {
    CtlBoard board(Iap(), "", {"SWCLK", "SWDIO"});
    board.Box().WriteParam(CtlParam(Iap(), 0x100));
    const ProbeResult r = board.Run(kReadId);
    ASSERT_EQ(r.status, 5) << board.FailInfo();
    const std::string decoded = SigrokDecode("vcd:downsample=50", board.Box().TraceOf(r.pid),
                                             "-P swd:swclk=SWCLK:swdio=SWDIO -A swd", 120);
    std::vector<std::string> seen;
    for (const std::string& line : Lines(decoded))
        if (line.rfind("swd-1: ", 0) == 0) seen.push_back(line.substr(7));
    const std::vector<std::string> connect{
        "LINERESET",   "JTAG->SWD", "LINERESET",  "IDCODE",   "OK", "0x2ba01477",
        "W ABORT",     "OK",        "0x0000001e", "W SELECT", "OK", "0x00000000",
        "W CTRL/STAT", "OK",        "0x50000001", "W ABORT",  "OK", "0x0000001e",
        "W SELECT",    "OK",        "0x00000000", "W AP0",    "OK", "0x23000012"};
    ASSERT_GE(seen.size(), connect.size()) << decoded.substr(0, 2000);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + long(connect.size())), connect);
    for (const std::string& s : seen) {
        EXPECT_NE(s, "WAIT");
        EXPECT_NE(s, "FAULT");
        EXPECT_EQ(s.find("ERROR"), std::string::npos) << s;
    }
    EXPECT_GT(seen.size(), 200u) << "the core set-up's transfers";
}

}  // namespace
