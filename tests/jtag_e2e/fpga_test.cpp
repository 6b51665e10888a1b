// fpga_jtag_optable and fpga_jtag_fixedop on the simulated board against the flash FPGA on the
// logical pins: every handler with the chip's fuses checked, the geometry and bit orders of
// the areas, and the failure lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "jtag_board.h"
#include "pcpeer.h"
#include "random_bytes.h"

namespace {

enum Op : int { kReadId = 1, kProgram, kRead, kVerify, kErase, kBlankCheck, kSecurity };

struct FpgaProgram {
    const char* name;
    const char* path;
    const char* preset;
    int beside;  // buffer bytes after the rows: feature row and bits, or the control row
    bool extra;  // area 2
};
const FpgaProgram kOptable{"optable", FPGA_OPTABLE, "optable-small", 80, false};
const FpgaProgram kFixedop{"fixedop", FPGA_FIXEDOP, "fixedop-small", 32, true};
void PrintTo(const FpgaProgram& p, std::ostream* os) {
    *os << p.name;
}

Bytes FuseBytes(size_t n, unsigned seed) {
    Bytes b = RandomBytes(n, seed);
    for (uint8_t& x : b) x &= 1;
    return b;
}

// Bit k of a register from bytes packed most significant bit first.
Bytes MsbFirstBits(const Bytes& bytes, size_t n) {
    Bytes bits(n);
    for (size_t k = 0; k < n; ++k) bits[k] = bytes[k / 8] >> (7 - k % 8) & 1;
    return bits;
}

Bytes Of(std::span<const uint8_t> s) {
    return Bytes(s.begin(), s.end());
}

struct FpgaJob {
    explicit FpgaJob(const FpgaProgram& p, const std::string& extra = "",
                     const std::string& preset = "")
        : program(p), board(preset.empty() ? p.preset : preset, extra) {
        const auto& pr = board.Preset();
        param = FpgaParam(pr);
        param.IdMaker = static_cast<int32_t>(pr.idcode >> 16 & (p.extra ? 0xFF : 0xFFFF));
        param.IdDevice = static_cast<int32_t>(pr.idcode & 0xFFFF);
        areas = {FuseBytes(static_cast<size_t>(pr.rows * pr.rowBits + p.beside), 7),
                 {0x12, 0x34, 0x56, 0x78},
                 RandomBytes(static_cast<size_t>(pr.extraBits / 8), 8)};
    }
    RunResult Run(int op) {
        board.WriteParam(param);
        return board.Run(program.path, op, AreaData(areas));
    }
    size_t RowBytes() const {
        return static_cast<size_t>(board.Preset().rows) * board.Preset().rowBits;
    }

    const FpgaProgram& program;
    JtagBoard board;
    ParamBlock param;
    std::vector<Bytes> areas;
};

class FpgaJtag : public testing::TestWithParam<FpgaProgram> {};

// Program, Verify, Read, BlankCheck, Erase, security and ReadId, each with the chip's fuses
// (or the PC's buffers) checked.
TEST_P(FpgaJtag, EveryHandler) {
    FpgaJob job(GetParam());
    const FpgaProgram& p = GetParam();
    RunResult r = job.Run(kProgram);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo() << r.out;
    const size_t rows = job.RowBytes();
    const Bytes& a0 = job.areas[0];
    job.board.Look([&](sim::jtag::JtagStore& s) {
        EXPECT_EQ(Of(s.Rows()), Bytes(a0.begin(), a0.begin() + long(rows)));
        if (!p.extra) {
            EXPECT_EQ(Of(s.FeatureRow()),
                      Bytes(a0.begin() + long(rows), a0.begin() + long(rows) + 64));
            EXPECT_EQ(Of(s.FeatureBits()), Bytes(a0.begin() + long(rows) + 64, a0.end()));
        } else {
            // Byte 31 first: bit k of the control row is buffer byte 31 - k.
            Bytes control(a0.rbegin(), a0.rbegin() + 32);
            EXPECT_EQ(Of(s.ControlRow()), control);
            EXPECT_EQ(Of(s.Extra()), MsbFirstBits(job.areas[2], s.Extra().size()));
        }
        EXPECT_EQ(s.Header().done, 1);
        return 0;
    });
    EXPECT_EQ(job.Run(kVerify).status, 5) << job.board.FailInfo();

    r = job.Run(kRead);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(PcBuffer(r, 0, a0.size()), a0);
    EXPECT_EQ(PcBuffer(r, 1, 4), job.areas[1]);
    if (p.extra) {
        EXPECT_EQ(PcBuffer(r, 2, job.areas[2].size()), job.areas[2]);
    }

    EXPECT_EQ(job.Run(kBlankCheck).status, 1);
    EXPECT_EQ(job.board.FailInfo().substr(0, 9), "6:000000-");
    EXPECT_EQ(job.Run(kErase).status, 5) << job.board.FailInfo();
    job.board.Look([&](sim::jtag::JtagStore& s) {
        EXPECT_EQ(Of(s.Rows()), Bytes(rows, 0));
        EXPECT_EQ(Of(s.UserCode()), Bytes(32, 0));
        EXPECT_EQ(Of(s.Extra()), Bytes(s.Extra().size(), 1));
        return 0;
    });
    EXPECT_EQ(job.Run(kBlankCheck).status, 5) << job.board.FailInfo();

    ASSERT_EQ(job.Run(kProgram).status, 5);
    ASSERT_EQ(job.Run(kSecurity).status, 5) << job.board.FailInfo();
    r = job.Run(kRead);
    EXPECT_EQ(PcBuffer(r, 0, rows), Bytes(rows, 0)) << "rows hidden once secured";
    EXPECT_EQ(job.Run(kVerify).status, 1);

    EXPECT_EQ(job.Run(kReadId).status, 5) << job.board.FailInfo();
}

// AUTO's blank-check retry: the failing BlankCheck finishes the TAP and returns, Erase runs,
// the second BlankCheck passes.
TEST_P(FpgaJtag, AutoBlankCheckRetry) {
    FpgaJob job(GetParam());
    ASSERT_EQ(job.Run(kProgram).status, 5);
    std::memcpy(job.param.AutoSeq, "6", 2);
    job.param.BlankRetry = 5 << 1 | 1;
    const RunResult r = job.Run(0);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo() << r.out;
    EXPECT_TRUE(r.Has("128/2/5"));
    EXPECT_EQ(job.board.Look([](sim::jtag::JtagStore& s) { return Of(s.Rows()); }),
              Bytes(job.RowBytes(), 0));
}

INSTANTIATE_TEST_SUITE_P(Programs, FpgaJtag, testing::Values(kOptable, kFixedop),
                         [](const auto& info) { return std::string(info.param.name); });

// R = 2, B = 3: area 0 is 86 bytes, rows from bytes 0-2 and 3-5, the feature row from 6-69 and
// the feature bits from 70-85.
TEST(FpgaJtagOptable, TwoRowsOfThreeBits) {
    FpgaJob job(kOptable, "", "optable-2x3");
    ASSERT_EQ(job.areas[0].size(), 86u);
    ASSERT_EQ(job.Run(kProgram).status, 5) << job.board.FailInfo();
    const Bytes& a = job.areas[0];
    job.board.Look([&](sim::jtag::JtagStore& s) {
        EXPECT_EQ(Of(s.Row(0)), Bytes(a.begin(), a.begin() + 3));
        EXPECT_EQ(Of(s.Row(1)), Bytes(a.begin() + 3, a.begin() + 6));
        EXPECT_EQ(Of(s.FeatureRow()), Bytes(a.begin() + 6, a.begin() + 70));
        EXPECT_EQ(Of(s.FeatureBits()), Bytes(a.begin() + 70, a.end()));
        return 0;
    });
}

// User-code bytes 12 34 56 78 are shifted as 0x12's bits from bit 7 down, then 0x34's, ...
TEST(FpgaJtagOptable, UserCodeMostSignificantBitFirst) {
    FpgaJob job(kOptable);
    ASSERT_EQ(job.Run(kProgram).status, 5) << job.board.FailInfo();
    const Bytes bits = job.board.Look([](sim::jtag::JtagStore& s) { return Of(s.UserCode()); });
    EXPECT_EQ(bits, (Bytes{0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0,
                           0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0}));
}

// E = 16: area 2 is two bytes, all sixteen bits reach the extra block (TMS rises before the
// sixteenth; the register takes an update only after exactly its length).
TEST(FpgaJtagFixedop, SixteenBitExtraBlock) {
    FpgaJob job(kFixedop);
    ASSERT_EQ(job.board.Preset().extraBits, 16);
    job.areas[2] = {0xA5, 0x3C};
    ASSERT_EQ(job.Run(kProgram).status, 5) << job.board.FailInfo();
    const Bytes extra = job.board.Look([](sim::jtag::JtagStore& s) { return Of(s.Extra()); });
    EXPECT_EQ(extra, (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0}));
    const RunResult r = job.Run(kRead);
    EXPECT_EQ(PcBuffer(r, 2, 2), job.areas[2]);
}

TEST(FpgaJtagOptable, ReadIdOfTheExampleChip) {
    FpgaJob job(kOptable);
    ASSERT_EQ(job.board.Preset().idcode, 0x012B2043u);
    job.param.IdMaker = 0x012B;
    job.param.IdDevice = 0x2043;
    EXPECT_EQ(job.Run(kReadId).status, 5) << job.board.FailInfo();
    job.param.IdDevice = 0x2044;
    EXPECT_EQ(job.Run(kReadId).status, 1);
    EXPECT_EQ(job.board.FailInfo(), "1:000043-0020-002B\n");
    EXPECT_EQ(pcpeer::Peer(job.board.Box().Root()).LcdLines()[1].substr(0, 8), "012B2043");
}

// A mismatching ReadId: fpga_jtag_optable leaves the supplies on and shows ID bytes 3 to 0,
// fpga_jtag_fixedop finishes the TAP (supplies off) before the comparison and shows bytes 0
// to 3; both fail with bytes 0, 1 and 2.
TEST(FpgaJtagReadId, SuppliesAndLcdOrder) {
    const struct {
        const FpgaProgram& program;
        bool suppliesOn;
        const char* lcd;
        const char* failInfo;
    } cases[] = {
        {kOptable, true, "012B2043", "1:000043-0020-002B\n"},
        {kFixedop, false, "5B1A5810", "1:00005B-001A-0058\n"},
    };
    for (const auto& c : cases) {
        FpgaJob job(c.program);
        job.param.IdDevice ^= 1;
        EXPECT_EQ(job.Run(kReadId).status, 1) << c.program.name;
        EXPECT_EQ(job.board.FailInfo(), c.failInfo) << c.program.name;
        const pcpeer::Peer peer(job.board.Box().Root());
        EXPECT_EQ(peer.LcdLines()[1].substr(0, 8), c.lcd) << c.program.name;
        EXPECT_EQ(peer.Supply(1).on, c.suppliesOn) << c.program.name;
    }
}

struct FailCase {
    const char* what;
    const FpgaProgram& program;
    const char* board;  // board description lines for the failing run
    int op;
    std::function<void(FpgaJob&)> setup;
    const char* failInfo;  // %d: the last bit of row 0
};

const FailCase kFailures[] = {
    {"busy flag stuck in Program", kOptable, "target.fault = stuck-busy\n", kProgram, nullptr,
     "2:000000-%04X-0001\n"},
    {"busy flag stuck in Program", kFixedop, "target.fault = stuck-busy\n", kProgram, nullptr,
     "2:000000-%04X-0000\n"},
    {"captured instruction not 101", kOptable, "target.fault = no-done\n", kProgram, nullptr,
     "2:000000-0001-0000\n"},
    {"status bit 1", kFixedop, "target.fault = status\n", kProgram, nullptr,
     "2:000000-0000-0001\n"},
    {"status bit 1", kFixedop, "target.fault = status\n", kRead, nullptr, "3:000000-0000-0001\n"},
    {"verify difference", kFixedop, "", kVerify,
     [](FpgaJob& j) { *std::find(j.areas[0].begin(), j.areas[0].end(), 0) = 1; },
     "4:000000-0001-0000\n"},
    {"wrong ID", kFixedop, "", kReadId, [](FpgaJob& j) { j.param.IdMaker = 0x57; },
     "1:00005B-001A-0058\n"},
    {"extra block above 256", kFixedop, "", kProgram,
     [](FpgaJob& j) { j.param.ParamWords[3] = 264; }, "2:Extra block not 8-256 bits in bytes\n"},
    {"extra block not whole bytes", kFixedop, "", kRead,
     [](FpgaJob& j) { j.param.ParamWords[3] = 12; }, "3:Extra block not 8-256 bits in bytes\n"},
    {"extra block 0", kFixedop, "", kVerify, [](FpgaJob& j) { j.param.ParamWords[3] = 0; },
     "4:Extra block not 8-256 bits in bytes\n"},
    {"row length 0", kOptable, "", kProgram, [](FpgaJob& j) { j.param.ParamWords[1] = 0; },
     "2:Row length 0\n"},
    {"boundary-scan length 0", kFixedop, "", kErase, [](FpgaJob& j) { j.param.ParamWords[2] = 0; },
     "5:Boundary-scan length 0\n"},
    {"rows beyond the buffer", kOptable, "", kRead,
     [](FpgaJob& j) {
         j.param.ParamWords[0] = 16384;
         j.param.ParamWords[1] = 128;
     },
     "3:Fuse rows exceed buffer\n"},
};

TEST(FpgaJtagFailures, FailureLines) {
    for (const FailCase& c : kFailures) {
        FpgaJob job(c.program);
        if (c.op == kVerify || c.op == kRead) {
            ASSERT_EQ(job.Run(kProgram).status, 5) << c.what;
        }
        const Bytes programmed = job.areas[0];
        if (c.setup) c.setup(job);
        job.board.Describe(c.board);
        const uint64_t edges = job.board.Stats().risingEdges;
        const RunResult r = job.Run(c.op);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
        char line[80];
        std::snprintf(line, sizeof line, c.failInfo,
                      programmed[static_cast<size_t>(job.board.Preset().rowBits) - 1]);
        EXPECT_EQ(job.board.FailInfo(), line) << c.what << " (" << c.program.name << ")";
        if (std::string(c.failInfo).find(":0000") == std::string::npos) {
            EXPECT_EQ(job.board.Stats().risingEdges, edges) << c.what << ": target touched";
        }
    }
}

}  // namespace
