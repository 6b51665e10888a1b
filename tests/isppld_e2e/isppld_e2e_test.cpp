// pld_isp and pld_isp_fixedid on the simulated board against the ISP logic device on the
// logical pins: every handler with the fuses checked, the identification fields and the
// supply and times they give, the two field layouts, and the failure lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "isp_chip.h"
#include "job_param.h"
#include "pcpeer.h"
#include "random_bytes.h"
#include "test_board.h"

namespace {
using sim::isppld::IspPreset;

constexpr const char* kOpNames = "ReadId,Program,Read,Verify,Erase,BlankCheck,security";
enum Op : int { kReadId = 1, kProgram, kRead, kVerify, kErase, kBlankCheck, kSecurity };

struct IspJob {
    IspJob(const char* program, const char* preset)
        : program(program),
          chip(*sim::isppld::FindPreset(preset)),
          board({.target = "isppld", .preset = preset}),
          param(MakeParam(kOpNames, "", 0, 0)) {
        param.ParamWords[0] = chip.rows;
        param.ParamWords[1] = chip.halfRowFuses;
        param.VccLevel = 20;  // the identification sets the device's own level
        if (chip.layout == sim::isppld::IdLayout::kStandard) {
            param.IdDevice = chip.fields[2];
            param.IdMaker = chip.fields[3];
        }
        fuses = RandomBytes(AreaBytes(), 21);
        for (uint8_t& f : fuses) f &= 1;
    }
    size_t AreaBytes() const { return static_cast<size_t>(chip.rows) * 2 * chip.halfRowFuses; }
    ProgramResult Run(int op) {
        board.WriteParam(param);
        return board.Run(
            {.program = program, .op = std::to_string(op), .pcData = ImageData(fuses)});
    }
    Bytes Fuses() const {
        Bytes b = board.Read("/.board/isppld.fuses");
        return b.size() == sim::isppld::StoreBytes(chip)
                   ? Bytes(b.begin() + sim::isppld::kStoreHeaderBytes, b.end())
                   : Bytes();
    }
    double Vcc() const { return pcpeer::Peer(board.Root()).Supply(1).volts; }

    std::string program;
    IspPreset chip;
    TestBoard board;
    ParamBlock param;
    Bytes fuses;
};

// The example device: fields 0x12, 5, 0x34, 0x56, 1, 2, 3 (supply 5 V, erase 50 ms, program
// 10 ms). Every handler, with the fuses checked; the transfers move R x 2 x C bytes.
TEST(PldIsp, EveryHandlerOnTheExampleDevice) {
    IspJob job(PLD_ISP, "isp-5v");
    ASSERT_EQ(job.param.IdMaker, 0x56);
    ASSERT_EQ(job.param.IdDevice, 0x34);
    ProgramResult r = job.Run(kReadId);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_NEAR(job.Vcc(), 5.0, 0.05) << "supply class 5";

    r = job.Run(kProgram);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_TRUE(r.Has("132/" + std::to_string(job.AreaBytes()) + "/"));
    EXPECT_EQ(job.Fuses(), job.fuses);
    EXPECT_EQ(job.Run(kVerify).status, 5) << job.board.FailInfo();
    r = job.Run(kRead);
    ASSERT_EQ(r.status, 5);
    EXPECT_EQ(r.readBack, job.fuses);

    EXPECT_EQ(job.Run(kBlankCheck).status, 1);
    EXPECT_EQ(job.board.FailInfo(), "6:000000-0001-0000\n");
    EXPECT_EQ(job.Run(kErase).status, 5);
    EXPECT_EQ(job.Fuses(), Bytes(job.AreaBytes(), 1));
    EXPECT_EQ(job.Run(kBlankCheck).status, 5) << job.board.FailInfo();

    ASSERT_EQ(job.Run(kProgram).status, 5);
    ASSERT_EQ(job.Run(kSecurity).status, 5);
    EXPECT_EQ(job.Run(kVerify).status, 1) << "a secured device reads 0";
    EXPECT_EQ(job.Run(kRead).readBack, Bytes(job.AreaBytes(), 0));
}

// Three rows at 3.3 V (supply class 37), erase 1 ms, program 1 ms.
TEST(PldIsp, ThreeRowsAtThreePointThreeVolts) {
    for (const char* program : {PLD_ISP, PLD_ISP_FIXEDID}) {
        IspJob job(program, "isp-3v3");
        ASSERT_EQ(job.Run(kProgram).status, 5) << job.board.FailInfo();
        EXPECT_NEAR(job.Vcc(), 3.3, 0.05);
        EXPECT_EQ(job.Fuses(), job.fuses) << program;
        EXPECT_EQ(job.Run(kVerify).status, 5) << program << job.board.FailInfo();
    }
}

// R + C = 142: pld_isp reads the compact 32-bit fields (no maker or device code, 5 ms
// pulses) and serves the device; pld_isp_fixedid reads the same device with the 41-bit
// layout, so its identification and pulse times are not the device's.
TEST(PldIsp, RowsPlusColumns142) {
    IspJob isp(PLD_ISP, "isp-142");
    ASSERT_EQ(isp.chip.rows + isp.chip.halfRowFuses, 142);
    EXPECT_EQ(isp.Run(kReadId).status, 5) << isp.board.FailInfo();
    ASSERT_EQ(isp.Run(kProgram).status, 5) << isp.board.FailInfo();
    EXPECT_EQ(isp.Run(kVerify).status, 5) << isp.board.FailInfo();

    IspJob fixed(PLD_ISP_FIXEDID, "isp-142");
    EXPECT_EQ(fixed.Run(kReadId).status, 1);
    // The 32 bits 0x3C49D345 read as 8-bit fields 45, D3, 49, 3C and zeros after them.
    EXPECT_EQ(fixed.board.FailInfo(), "1:000049-00D3-0045\n");
    EXPECT_EQ(pcpeer::Peer(fixed.board.Root()).LcdLines()[1].substr(0, 8), "3C49D345");
    ASSERT_EQ(fixed.Run(kProgram).status, 5);
    EXPECT_EQ(fixed.Run(kVerify).status, 1) << "1 ms pulses on a device that needs 5 ms";
}

// A device whose cells need longer pulses than its fields say fails at Verify: the times the
// program uses are the fields'.
TEST(PldIsp, PulseTimesComeFromTheIdentification) {
    IspJob job(PLD_ISP, "isp-5v-slow");
    ASSERT_EQ(job.Run(kProgram).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Fuses(), Bytes(job.AreaBytes(), 1)) << "every pulse too short";
    EXPECT_EQ(job.Run(kVerify).status, 1);
    EXPECT_EQ(job.board.FailInfo(), "4:000000-0000-0001\n");
}

// AUTO's blank-check retry: the failing BlankCheck stops at its first 0, Erase runs, the
// second BlankCheck passes.
TEST(PldIsp, AutoBlankCheckRetry) {
    IspJob job(PLD_ISP, "isp-5v");
    ASSERT_EQ(job.Run(kProgram).status, 5);
    std::memcpy(job.param.AutoSeq, "6", 2);
    job.param.BlankRetry = 5 << 1 | 1;
    const ProgramResult r = job.Run(0);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo() << r.out;
    EXPECT_TRUE(r.Has("128/2/5"));
    EXPECT_EQ(job.Fuses(), Bytes(job.AreaBytes(), 1));
}

struct FailCase {
    const char* what;
    const char* program;
    int op;
    std::function<void(IspJob&)> setup;
    const char* failInfo;
};

const FailCase kFailures[] = {
    {"verify mismatch", PLD_ISP, kVerify,
     [](IspJob& j) {
         j.Run(kProgram);
         *std::find(j.fuses.begin(), j.fuses.end(), 0) = 1;
     },
     "4:000000-0001-0000\n"},
    {"wrong device code", PLD_ISP_FIXEDID, kReadId, [](IspJob& j) { j.param.IdDevice = 0x35; },
     "1:000034-0005-0012\n"},
    {"more than 256 rows", PLD_ISP, kProgram, [](IspJob& j) { j.param.ParamWords[0] = 257; },
     "2:Rows above 256\n"},
    {"more than 256 rows", PLD_ISP_FIXEDID, kRead, [](IspJob& j) { j.param.ParamWords[0] = 300; },
     "3:Rows above 256\n"},
    {"fuses beyond the buffer", PLD_ISP, kVerify, [](IspJob& j) { j.param.ParamWords[1] = 200000; },
     "4:Fuses exceed buffer\n"},
};

TEST(PldIsp, FailureLines) {
    for (const FailCase& c : kFailures) {
        IspJob job(c.program, "isp-5v");
        c.setup(job);
        const Bytes before = job.Fuses();
        const ProgramResult r = job.Run(c.op);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
        EXPECT_EQ(job.board.FailInfo(), c.failInfo) << c.what;
        EXPECT_EQ(job.Fuses(), before) << c.what << ": the device changed";
    }
}

}  // namespace
