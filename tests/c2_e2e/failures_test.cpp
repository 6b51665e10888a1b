// mcu8_c2's failures: the FailInfo line and the exit status, one row per fault of the device,
// its contents or the job, with the device's flash unchanged by the failing run.
#include <gtest/gtest.h>

#include <functional>

#include "c2_job.h"
#include "framework/regs.h"

namespace {

struct Failure {
    const char* name;
    const char* board;  // board description lines
    const C2Mode* mode;
    int op;
    const char* failInfo;
    std::function<void(C2Job&)> setUp;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

void None(C2Job&) {}
void NotBlank(C2Job& j) {
    Bytes f(kC2Flash, 0xFF);
    f[0x2000] = 0xFE;
    j.SetFlash(f);
}
void OneByteDiffers(C2Job& j) {
    Bytes f = j.image;
    f[0x1234] ^= 0x10;
    f[kLockByte] = 0xFF;
    j.SetFlash(f);
}
void Locked(C2Job& j) {
    Bytes f = j.image;
    f[kLockByte] = 0xFE;  // page 0 and the last page
    j.SetFlash(f);
}
void ShortProject(C2Job& j) {
    j.image.resize(kC2Flash - 1);
}

const Failure kFailures[] = {
    {"WrongId", "target.deviceid = 0B", &kRemote, kOpReadId, "1:00000B-000A-0001", None},
    {"SilentDevice", "target.fault = silent", &kRemote, kOpReadId, "1:0000FF-000A-0001", None},
    {"WaitTimeOut", "target.fault = wait-stuck", &kRemote, kOpReadId, "1:000000-0000-0000", None},
    {"EraseRefused", "target.fault = erase-refused", &kRemote, kOpErase, "6:000000-0000-0002",
     NotBlank},
    {"InBusyStuck", "target.fault = busy-stuck", &kRemote, kOpProgram, "4:000000-0000-0003", None},
    {"NoAnswer", "target.fault = no-answer", &kRemote, kOpRead, "2:000000-0000-0003", None},
    {"KeyIgnored", "target.fault = key-ignored", &kRemote, kOpVerify, "5:000000-0000-0003", None},
    {"BlockRefused", "target.fault = refuse-blocks", &kRemote, kOpProgram, "4:000000-0000-0000",
     None},
    {"NotBlank", "", &kRemote, kOpBlankCheck, "3:000000-0000-0004", NotBlank},
    {"VerifyMismatch", "", &kRemote, kOpVerify, "5:000000-0000-0000", OneByteDiffers},
    {"LockedPage", "", &kRemote, kOpRead, "2:000000-0000-0000", Locked},
    {"ShortProject", "", &kFile, kOpProgram, "4:Buffer data short", ShortProject},
};

class C2Failure : public testing::TestWithParam<Failure> {};

TEST_P(C2Failure, ReportsItsLine) {
    const Failure& f = GetParam();
    C2Job job(std::string(f.board) + "\n", *f.mode);
    f.setUp(job);
    const Bytes before = job.Flash();
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(job.board.FailInfo(), std::string(f.failInfo) + "\n");
    EXPECT_EQ(job.Flash(), before) << "the device changed";
}

INSTANTIATE_TEST_SUITE_P(Mcu8C2, C2Failure, testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

// A wrong identification is printed and leaves the target powered.
TEST(Mcu8C2, WrongIdLeavesTheTargetPowered) {
    C2Job job("target.deviceid = 1C\n");
    const ProgramResult r = job.Run(kOpReadId);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(job.board.FailInfo(), "1:00001C-000A-0001\n");
    EXPECT_EQ(ConsoleLines(r), (std::vector<std::string>{"\t----  end init  ----",
                                                         "Error: read ID error mfg:28, dev :a, "
                                                         "dev : 0"}));
    EXPECT_TRUE(job.Powered());
}

// A failure inside a block leaves the timer interrupt masked for the control program's reset;
// a run that ends well leaves it clear.
TEST(Mcu8C2, FailureInsideABlockLeavesTheMask) {
    C2Job job;
    OneByteDiffers(job);
    EXPECT_EQ(job.Run(kOpVerify).status, 1);
    EXPECT_EQ(job.IntMask(), regs::INTMSK_TIMER4);
    EXPECT_EQ(job.Run(kOpRead).status, 5);
    EXPECT_EQ(job.IntMask(), 0u);
}

}  // namespace
