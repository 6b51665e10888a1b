// mcu16_jtag on the simulated board against the 16-bit microcontroller behind the JTAG
// engine: every handler and AUTO with the chip's memory checked, the address gap, the
// passwords, protection, and the failure lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "jtag_board.h"
#include "pcpeer.h"
#include "random_bytes.h"

namespace {

constexpr const char* kOpNames = "ReadId,Program,Read,Verify,Erase,BlankCheck,Protect";
enum Op : int { kReadId = 1, kProgram, kRead, kVerify, kErase, kBlankCheck, kProtect };
constexpr const char* kPreset = "mcu16-128k";
constexpr uint8_t kPassword[8] = {0x11, 0xA1, 0x22, 0xA2, 0x33, 0xA3, 0x44, 0xA4};

ParamBlock Mcu16Param(int64_t length, const char* autoSeq = "") {
    ParamBlock p = MakeParam(kOpNames, autoSeq, 0, length);
    p.IdMaker = 0x1820;
    p.IdDevice = 0x2B4C;
    std::memcpy(p.ConfigBlock, kPassword, sizeof kPassword);
    p.ConfigBlock[8] = 0x5A;
    p.ConfigBlock[10] = 0x3C;
    p.ConfigBlock[16] = 0x34;
    p.ConfigBlock[17] = 0x12;
    p.ConfigBlock[18] = 1;
    return p;
}

Bytes Slice(const Bytes& b, size_t at, size_t n) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

uint16_t Word(std::span<const uint8_t> bytes, size_t i) {
    return static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

struct Mcu16Job {
    explicit Mcu16Job(int64_t length = 0x4000, const std::string& extra = "")
        : board(kPreset, extra), param(Mcu16Param(length)) {}
    RunResult Run(int op, const Bytes& image = {}) {
        board.WriteParam(param);
        return board.Run(MCU16_JTAG, op, AreaData({image}));
    }
    Bytes Flash(size_t at, size_t n) const {
        return board.Look([&](sim::jtag::JtagStore& s) {
            return Bytes(s.Flash().begin() + at, s.Flash().begin() + at + n);
        });
    }
    void SetFlash(size_t at, const Bytes& b) const {
        board.Edit([&](sim::jtag::JtagStore& s) {
            std::copy(b.begin(), b.end(), s.Flash().begin() + at);
        });
    }
    Bytes SecurityPage(int n) const {
        return board.Look([&](sim::jtag::JtagStore& s) {
            auto p = s.SecurityPage(n);
            return Bytes(p.begin(), p.end());
        });
    }
    JtagBoard board;
    ParamBlock param;
};

TEST(Mcu16Jtag, EveryHandlerOnTheChip) {
    Mcu16Job job(0x4000);
    Bytes image = RandomBytes(0x4000, 3);
    image[0] = 0x34;  // the first word, 0x1234, is the blank check's failure value
    image[1] = 0x12;
    job.SetFlash(0x4000, Bytes(0x1000, 0x77));  // beyond the range

    RunResult r = job.Run(kReadId);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo() << r.out;
    EXPECT_TRUE(r.Has("139/0/JTAG ID is OK"));

    r = job.Run(kProgram, image);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(0, 0x4000), image);
    EXPECT_EQ(job.Run(kVerify, image).status, 5) << job.board.FailInfo();
    r = job.Run(kRead);
    ASSERT_EQ(r.status, 5);
    EXPECT_EQ(PcBuffer(r, 0, 0x4000), image);

    EXPECT_EQ(job.Run(kBlankCheck).status, 1);
    EXPECT_EQ(job.board.FailInfo(), "6:000000-1234-0000\n");

    EXPECT_EQ(job.Run(kErase).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(0, 0x4000), Bytes(0x4000, 0));
    EXPECT_EQ(job.Flash(0x4000, 0x1000), Bytes(0x1000, 0x77)) << "erased past the range";
    EXPECT_EQ(job.Run(kBlankCheck).status, 5) << job.board.FailInfo();

    EXPECT_EQ(job.Run(kProtect).status, 5) << job.board.FailInfo();
    EXPECT_EQ(Word(job.SecurityPage(1), 0), 0xAA55);
    r = job.Run(kReadId);
    EXPECT_TRUE(r.Has("139/0/Chip is protected"));
    EXPECT_EQ(job.board.Stats().mcu16.gapAccesses, 0u);
}

// AUTO: ReadId, Erase, BlankCheck, Program, Verify, Protect on a chip with old contents.
TEST(Mcu16Jtag, AutoSequence) {
    Mcu16Job job(0x2000);
    job.param = Mcu16Param(0x2000, "156247");
    job.SetFlash(0, Bytes(0x2000, 0x5A));
    const Bytes image = RandomBytes(0x2000, 9);
    const RunResult r = job.Run(0, image);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo() << r.out;
    for (const char* op : {"1", "5", "6", "2", "4", "7"})
        EXPECT_TRUE(r.Has(std::string("128/2/") + op)) << op;
    EXPECT_EQ(job.Flash(0, 0x2000), image);
    EXPECT_EQ(Word(job.SecurityPage(0), 0), 0xA111) << "the password from the ConfigBlock";
}

// AUTO's blank-check retry: the failing BlankCheck stops at its first word, Erase runs, the
// second BlankCheck passes.
TEST(Mcu16Jtag, AutoBlankCheckRetry) {
    Mcu16Job job(0x2000);
    job.param = Mcu16Param(0x2000, "6");
    job.param.BlankRetry = 5 << 1 | 1;
    job.SetFlash(0x1000, Bytes(0x1000, 0x11));
    const RunResult r = job.Run(0);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo() << r.out;
    EXPECT_TRUE(r.Has("128/2/5"));
    EXPECT_EQ(job.Flash(0, 0x2000), Bytes(0x2000, 0));
}

// A length of 0x12000 moves 0-0xEFFF and 0x10000-0x11FFF at equal buffer offsets; the chip's
// offsets 0xF000-0xFFFF are neither transferred nor touched.
TEST(Mcu16Jtag, TheGapIsNeverTouched) {
    Mcu16Job job(0x12000);
    const Bytes gap = RandomBytes(0x1000, 5);
    job.SetFlash(0xF000, gap);
    const Bytes image = RandomBytes(0x12000, 6);

    RunResult r = job.Run(kProgram, image);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(BufferAddresses(r, 0), (std::vector<uint64_t>{0, 0x10000}));
    EXPECT_EQ(job.Flash(0, 0xF000), Slice(image, 0, 0xF000));
    EXPECT_EQ(job.Flash(0x10000, 0x2000), Slice(image, 0x10000, 0x2000));
    EXPECT_EQ(job.Flash(0xF000, 0x1000), gap);

    r = job.Run(kRead);
    ASSERT_EQ(r.status, 5);
    const Bytes pc = PcBuffer(r, 0, 0x12000);
    EXPECT_EQ(Slice(pc, 0, 0xF000), Slice(image, 0, 0xF000));
    EXPECT_EQ(Slice(pc, 0x10000, 0x2000), Slice(image, 0x10000, 0x2000));
    EXPECT_EQ(Slice(pc, 0xF000, 0x1000), Bytes(0x1000, 0xEE)) << "transferred";

    EXPECT_EQ(job.Run(kVerify, image).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Run(kErase).status, 5);
    EXPECT_EQ(job.Run(kBlankCheck).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(0xF000, 0x1000), gap);
    EXPECT_EQ(job.board.Stats().mcu16.gapAccesses, 0u);
}

// Read, Verify and BlankCheck send the read password, Erase both, Program none.
TEST(Mcu16Jtag, PasswordsEachHandlerSends) {
    const struct {
        int op;
        uint64_t read, write;
    } cases[] = {{kProgram, 0, 0}, {kRead, 1, 0},       {kVerify, 1, 0},
                 {kErase, 1, 1},   {kBlankCheck, 1, 0}, {kProtect, 0, 0}};
    for (const auto& c : cases) {
        Mcu16Job job(0x1000);
        job.Run(c.op, Bytes(0x1000, 0));
        const auto counts = job.board.Stats().mcu16;
        EXPECT_EQ(counts.readUnlocks, c.read) << "op " << c.op;
        EXPECT_EQ(counts.writeUnlocks, c.write) << "op " << c.op;
    }
}

// Security page 1 carries w (ConfigBlock bytes 16-17) and w itself or its complement as bit 0
// of byte 18 says; page 2 the protection mark.
TEST(Mcu16Jtag, ProtectWritesWAndItsComplement) {
    for (uint8_t flag : {1, 0}) {
        Mcu16Job job;
        job.param.ConfigBlock[18] = flag;
        ASSERT_EQ(job.Run(kProtect).status, 5) << job.board.FailInfo();
        const Bytes p1 = job.SecurityPage(0), p2 = job.SecurityPage(1);
        const uint16_t want[18] = {
            0xA111, 0xA222, 0xA333, 0xA444, 0x005A, 0,
            0,      0,      0x003C, 0,      0,      0,
            0,      0,      0,      0,      0x1234, static_cast<uint16_t>(flag ? 0x1234 : ~0x1234)};
        for (int i = 0; i < 18; ++i) EXPECT_EQ(Word(p1, i), want[i]) << "word " << i;
        for (int i = 18; i < 64; ++i) EXPECT_EQ(Word(p1, i), 0xFFFF) << "word " << i;
        EXPECT_EQ(Word(p2, 0), 0xAA55);
        EXPECT_EQ(Word(p2, 1), 0xAA55);
        for (int i = 2; i < 8; ++i) EXPECT_EQ(Word(p2, i), 0);
        for (int i = 8; i < 64; ++i) EXPECT_EQ(Word(p2, i), 0xFFFF);
    }
}

// A protected chip: read with its password, refused to Program (no password) and to an Erase
// with a wrong password, taken back by Erase (both passwords), after which it programs again.
TEST(Mcu16Jtag, ProtectedChipWithItsPassword) {
    Mcu16Job job(0x2000);
    const Bytes image = RandomBytes(0x2000, 12);
    ASSERT_EQ(job.Run(kProgram, image).status, 5);
    ASSERT_EQ(job.Run(kProtect).status, 5);

    RunResult r = job.Run(kRead);
    ASSERT_EQ(r.status, 5);
    EXPECT_TRUE(r.Has("139/0/Chip is protected"));
    EXPECT_EQ(PcBuffer(r, 0, 0x2000), image);
    ParamBlock right = job.param;
    job.param.ConfigBlock[0] ^= 1;
    r = job.Run(kRead);
    EXPECT_EQ(PcBuffer(r, 0, 0x2000), Bytes(0x2000, 0)) << "read without the right password";
    // Erase with the wrong password: no sector taken, the chip still protected (status 0x80).
    EXPECT_EQ(job.Run(kErase).status, 1);
    EXPECT_EQ(job.board.FailInfo(), "5:000001-0001-0080\n");
    EXPECT_EQ(job.Flash(0, 0x2000), image) << "erased without the right password";
    job.param = right;

    EXPECT_EQ(job.Run(kProgram, image).status, 1);
    // Status: page mode still on (bit 1), the page write refused (bit 2).
    EXPECT_EQ(job.board.FailInfo(), "2:000001-0001-0006\n");
    ASSERT_EQ(job.Run(kErase).status, 5) << job.board.FailInfo();
    EXPECT_EQ(Word(job.SecurityPage(1), 0), 0) << "protection lifted";
    const Bytes next = RandomBytes(0x2000, 13);
    EXPECT_EQ(job.Run(kProgram, next).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Run(kVerify, next).status, 5) << job.board.FailInfo();
}

// Protect on a chip that is protected already: the chip takes no security page without the
// write password, so Protect fails and the chip keeps its old password; after an Erase with
// that password the chip takes the new one.
TEST(Mcu16Jtag, ProtectOnAProtectedChipFails) {
    Mcu16Job job(0x1000);
    ASSERT_EQ(job.Run(kProtect).status, 5) << job.board.FailInfo();
    const Bytes page1 = job.SecurityPage(0);
    const ParamBlock old = job.param;
    job.param.ConfigBlock[0] = 0x99;
    const ParamBlock renewed = job.param;
    EXPECT_EQ(job.Run(kProtect).status, 1);
    // Status: page mode still on (bit 1), the page write refused (bit 2).
    EXPECT_EQ(job.board.FailInfo(), "7:000001-0001-0006\n");
    EXPECT_EQ(job.SecurityPage(0), page1) << "the security page changed";

    job.param = old;
    ASSERT_EQ(job.Run(kErase).status, 5) << job.board.FailInfo();
    job.param = renewed;
    EXPECT_EQ(job.Run(kProtect).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.SecurityPage(0)[0], 0x99);
    EXPECT_EQ(Word(job.SecurityPage(1), 0), 0xAA55);
}

struct FailCase {
    const char* what;
    const char* board;  // extra board description lines
    int op;
    int64_t length;
    void (*setup)(Mcu16Job&);
    const char* failInfo;
};

const FailCase kFailures[] = {
    {"wrong IDCODE", "target.idcode = 12345085\n", kReadId, 0x1000, nullptr,
     "1:000003-0004-5085\n"},
    {"wrong ID words", "", kReadId, 0x1000, [](Mcu16Job& j) { j.param.IdDevice = 0x2B4D; },
     "1:000000-1820-2B4C\n"},
    {"connect read-back not 9", "target.fault = connect\n", kRead, 0x1000, nullptr,
     "3:000001-0002-0001\n"},
    {"no ready after a write command", "target.fault = write-busy\n", kReadId, 0x1000, nullptr,
     "1:000002-0002-0001\n"},
    {"no ready after a read command", "target.fault = read-busy\n", kRead, 0x1000, nullptr,
     "3:000002-0003-0001\n"},
    {"flash busy after programming", "target.fault = flash-busy\n", kProgram, 0x1000, nullptr,
     "2:000001-0001-0001\n"},
    {"flash busy after erasing", "target.fault = flash-busy\n", kErase, 0x1000, nullptr,
     "5:000001-0001-0001\n"},
    {"flash busy after a security page", "target.fault = flash-busy\n", kProtect, 0x1000, nullptr,
     "7:000001-0001-0001\n"},
    {"verify difference", "", kVerify, 0x2000,
     [](Mcu16Job& j) {
         j.SetFlash(0x1ABC, {0x34, 0x12});
     },
     "4:001ABC-1234-0000\n"},
    {"length not whole 4 KiB blocks", "", kProgram, 0x1800, nullptr, "2:Range not in 4K blocks\n"},
    {"length ending in the gap", "", kRead, 0xF000, nullptr, "3:Range ends in 0xF000-0xFFFF\n"},
    {"length ending in the gap", "", kErase, 0xFFFF, nullptr, "5:Range not in 4K blocks\n"},
    {"length beyond the buffer", "", kVerify, 0x201000, nullptr, "4:Range exceeds buffer\n"},
};

TEST(Mcu16Jtag, FailureLines) {
    for (const FailCase& c : kFailures) {
        Mcu16Job job(c.length, c.board);
        if (c.setup) c.setup(job);
        const Bytes before = job.Flash(0, 0x4000);
        const RunResult r = job.Run(c.op, Bytes(0x4000, 0));
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
        EXPECT_EQ(job.board.FailInfo(), c.failInfo) << c.what;
        if (c.op == kVerify || c.op == kRead || c.op == kReadId) {
            EXPECT_EQ(job.Flash(0, 0x4000), before) << c.what << ": the chip changed";
        }
        if (std::string(c.failInfo).find("Range") != std::string::npos) {
            EXPECT_EQ(job.board.Stats().risingEdges, 0u) << c.what << ": target touched";
        }
    }
}

// A wrong identification shows the maker word's low byte at LCD position 64 and the device
// word's at 68.
TEST(Mcu16Jtag, WrongIdOnTheLcd) {
    Mcu16Job job;
    job.param.IdMaker = 0x1821;
    EXPECT_EQ(job.Run(kReadId).status, 1);
    EXPECT_EQ(pcpeer::Peer(job.board.Box().Root()).LcdLines()[1].substr(0, 6), "20  4C");
}

}  // namespace
