// Every handler of mcu8_c2 and AUTO against the C2 device model, in the remote mode and a
// file-based mode, with the device's flash checked after each change, what Read returned, the
// console lines, the lock limit, the lock byte and the AUTO blank-check retry.
#include <gtest/gtest.h>

#include <cstring>

#include "c2_job.h"
#include "framework/regs.h"
#include "pcpeer.h"
#include "random_bytes.h"

namespace {

#define EXPECT_DONE(r, job) EXPECT_EQ((r).status, 5) << (r).out << (job).board.FailInfo()

constexpr const char* kInit = "\t----  end init  ----";

// The image below the lock limit, 0xFF from it upwards.
Bytes Limited(const Bytes& image, int limit) {
    Bytes b = image;
    for (size_t i = static_cast<size_t>(limit); i < b.size(); ++i) b[i] = 0xFF;
    return b;
}

class Operations : public testing::TestWithParam<const C2Mode*> {
  protected:
    const C2Mode& mode() const { return *GetParam(); }
};

TEST_P(Operations, EveryHandler) {
    C2Job job("", mode());
    const Bytes want = Limited(job.image, 0x3DFE);
    const sim::c2::WireStats before = job.Stats();
    ProgramResult r = job.Run(kOpReadId);
    EXPECT_DONE(r, job);
    EXPECT_EQ(ConsoleLines(r), (std::vector<std::string>{kInit, "OK,read Id "}));

    EXPECT_DONE(job.Run(kOpBlankCheck), job);
    r = job.Run(kOpProgram);
    EXPECT_DONE(r, job);
    EXPECT_EQ(job.Flash(), want);
    EXPECT_EQ(ConsoleLines(r), (std::vector<std::string>{kInit, "\t\t---- program end ----"}));
    if (mode().remote) {
        EXPECT_TRUE(r.Has("132/15872/"));
        EXPECT_TRUE(r.Has("145/100/"));
    }
    EXPECT_EQ(job.IntMask(), 0u) << "cleared after the last block";

    r = job.Run(kOpVerify);
    EXPECT_DONE(r, job);
    EXPECT_EQ(ConsoleLines(r), (std::vector<std::string>{kInit, "\t\t---- verify start ----"}));
    r = job.Run(kOpRead);
    EXPECT_DONE(r, job);
    EXPECT_EQ(job.ReadBack(r), want);
    EXPECT_EQ(ConsoleLines(r), (std::vector<std::string>{kInit, "\t\t---- read start ----"}));
    EXPECT_EQ(job.Run(kOpBlankCheck).status, 1);

    r = job.Run(kOpErase);
    EXPECT_DONE(r, job);
    EXPECT_EQ(job.Flash(), Bytes(kC2Flash, 0xFF));
    EXPECT_EQ(ConsoleLines(r), (std::vector<std::string>{kInit, "   ", "--- erase ---", "   ",
                                                         "--- end erase ---"}));
    EXPECT_DONE(job.Run(kOpBlankCheck), job);

    job.param.ConfigBlock[0] = 0x7F;
    r = job.Run(kOpSecurity);
    EXPECT_DONE(r, job);
    EXPECT_EQ(ConsoleLines(r), (std::vector<std::string>{kInit}));
    Bytes locked(kC2Flash, 0xFF);
    locked[kLockByte] = 0x7F;
    EXPECT_EQ(job.Flash(), locked);

    // One reset pulse a handler, none inside a frame, C2D never driven from both sides, and
    // no FPDAT byte lost or read before it stood.
    const sim::c2::WireStats s = job.Stats();
    EXPECT_EQ(s.resets - before.resets, 9u);
    EXPECT_EQ(s.frameResets, 0u);
    EXPECT_EQ(s.contentions, 0u);
    EXPECT_EQ(s.fpi.misuse, 0u);
}

// ReadId, Erase, BlankCheck, Program, Verify and Read in one process.
TEST_P(Operations, Auto) {
    C2Job job("", mode());
    job.SetFlash(RandomBytes(kC2Flash, 8));
    std::memcpy(job.param.AutoSeq, "163452", 6);
    const ProgramResult r = job.Run(0);
    EXPECT_DONE(r, job);
    const Bytes want = Limited(job.image, 0x3DFE);
    EXPECT_EQ(job.Flash(), want);
    EXPECT_EQ(job.ReadBack(r), want);
    if (!mode().remote) return;
    std::vector<std::string> ends;
    for (const std::string& rec : r.records)
        if (rec.rfind("128/", 0) == 0) ends.push_back(rec);
    EXPECT_EQ(ends, (std::vector<std::string>{"128/2/1", "128/2/6", "128/2/3", "128/2/4", "128/2/5",
                                              "128/2/2"}));
}

INSTANTIATE_TEST_SUITE_P(Mcu8C2, Operations, testing::Values(&kRemote, &kFile),
                         [](const auto& info) { return std::string(info.param->name); });

// L = 0x3C00: Program writes 0xFF from L upwards whatever the buffer holds, and Verify and
// BlankCheck compare nothing there.
TEST(Mcu8C2, LockLimitBelowTheTop) {
    C2Job job;
    job.param.ParamBytes[2] = 0x3C;
    job.param.ParamBytes[3] = 0x00;
    ASSERT_EQ(job.Run(kOpProgram).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(), Limited(job.image, 0x3C00));
    EXPECT_EQ(job.Run(kOpVerify).status, 5) << "the buffer differs above L";

    Bytes flash(kC2Flash, 0xFF);
    flash[0x3C00] = 0x00;
    flash[0x3DFD] = 0x12;
    job.SetFlash(flash);
    EXPECT_EQ(job.Run(kOpBlankCheck).status, 5) << job.board.FailInfo();
    flash[0x3BFF] = 0xFE;
    job.SetFlash(flash);
    EXPECT_EQ(job.Run(kOpBlankCheck).status, 1);
    EXPECT_EQ(job.board.FailInfo(), "3:000000-0000-0004\n");
}

// The lock byte shuts the flash from the next power-up until Erase; the identification still
// reads.
TEST(Mcu8C2, LockHoldsUntilErase) {
    C2Job job;
    ASSERT_EQ(job.Run(kOpProgram).status, 5);
    job.param.ConfigBlock[0] = 0x00;
    ASSERT_EQ(job.Run(kOpSecurity).status, 5) << job.board.FailInfo();
    EXPECT_EQ(pcpeer::Peer(job.board.Root()).LcdLines()[3].substr(0, 2), "00");
    EXPECT_EQ(job.Flash()[kLockByte], 0x00);
    for (const int op : {kOpVerify, kOpRead, kOpProgram, kOpVerify}) {
        EXPECT_EQ(job.Run(op).status, 1) << op;
        EXPECT_EQ(job.board.FailInfo(), std::to_string(op) + ":000000-0000-0000\n");
    }
    EXPECT_EQ(job.Run(kOpReadId).status, 5);
    ASSERT_EQ(job.Run(kOpErase).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(), Bytes(kC2Flash, 0xFF));
    EXPECT_EQ(job.Run(kOpProgram).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Run(kOpVerify).status, 5) << job.board.FailInfo();
}

// With ParamBytes[3] = 0xFF the low address byte wraps without a carry: the byte lands at
// ParamBytes[2] << 8, not above the limit.
TEST(Mcu8C2, SecurityAddressWrapsInItsLowByte) {
    C2Job job;
    job.param.ParamBytes[3] = 0xFF;
    job.param.ConfigBlock[0] = 0x5A;
    ASSERT_EQ(job.Run(kOpSecurity).status, 5) << job.board.FailInfo();
    Bytes want(kC2Flash, 0xFF);
    want[0x3D00] = 0x5A;
    EXPECT_EQ(job.Flash(), want);
}

// A device erase that outlasts the 500 ms after its last arming byte is polled for.
TEST(Mcu8C2, SlowDeviceEraseIsAwaited) {
    C2Job job("", kRemote, "c2-16k-slow-erase");
    job.SetFlash(RandomBytes(kC2Flash, 3));
    const ProgramResult r = job.Run(kOpErase);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Flash(), Bytes(kC2Flash, 0xFF));
}

// AUTO's blank-check retry: the first BlankCheck ends its walk at the block with the byte
// that is not blank, Erase runs, the second BlankCheck walks the whole flash.
TEST(Mcu8C2, AutoBlankCheckRetry) {
    C2Job job;
    Bytes flash(kC2Flash, 0xFF);
    flash[0x0123] = 0x00;
    job.SetFlash(flash);
    std::memcpy(job.param.AutoSeq, "3", 2);
    job.param.BlankRetry = kOpErase << 1 | 1;
    const uint64_t before = job.Stats().fpi.blockReads;
    const ProgramResult r = job.Run(0);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo() << r.out;
    EXPECT_TRUE(r.Has("128/2/6")) << "the erase in between";
    EXPECT_EQ(job.Flash(), Bytes(kC2Flash, 0xFF));
    EXPECT_EQ(job.Stats().fpi.blockReads - before, 5u + kC2Flash / 64);
}

// A status wait that runs out inside the retried BlankCheck ends it too: Erase follows (and,
// on a device whose InBusy never clears, fails) instead of the wait polling on.
TEST(Mcu8C2, AutoBlankCheckRetryEndsAWait) {
    C2Job job("target.fault = busy-stuck\n");
    std::memcpy(job.param.AutoSeq, "3", 2);
    job.param.BlankRetry = kOpErase << 1 | 1;
    const ProgramResult r = job.Run(0);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(job.board.FailInfo(), "6:000000-0000-0003\n");
}

}  // namespace
