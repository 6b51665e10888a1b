// The job run: what the child starts for each front end and program kind, what it tells the PC
// itself, the result it hands back to its caller, and the LEDs and reset it leaves.
#include "job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/params.h"
#include "framework/regs.h"
#include "framework/windows.h"
#include "launch.h"
#include "panel.h"
#include "platform.h"
#include "sim.h"

namespace {

std::string HostFile(const char* boardPath) {
    std::ifstream in(plat::HostPath(boardPath));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard output of this process and its children goes to a file while it lives.
class CapturedOutput {
  public:
    CapturedOutput() : path_(plat::HostPath("/tmp/job_console")) {
        std::fflush(stdout);
        saved_ = dup(1);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
    }
    ~CapturedOutput() { Restore(); }
    std::string Text() {
        Restore();
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

struct JobCase {
    const char* name;
    const JobFront* front;
    int algKind;
    int index;
    const char* playerOp;
    const char* end;      // the program's last shell line
    const char* args;     // its arguments after "algo", one a line
    const char* console;  // the child's line before it starts the program
    const char* started;  // text of the record 130 the child sends, nullptr for none
    JobEnd kind;
    int status;
    const char* failLine;
};

void PrintTo(const JobCase& c, std::ostream* os) {
    *os << c.name;
}

const JobCase kCases[] = {
    {"RemoteNative", &kRemoteJob, 0, 2, nullptr, "exit 5", "UNIT.PRJ\n2\n_m1_\n", "#D:nm algo\n",
     nullptr, JobEnd::Ok, 1, ""},
    {"RemoteSd", &kRemoteJob, 1, 2, nullptr, "exit 0", "-aPROGRAM\n-E_m1_v33\n/tmp/tmpbuf\n",
     "#D:sp algo\n", "2", JobEnd::Ok, 1, ""},
    {"RemoteSvf", &kRemoteJob, 4, 0, nullptr, "exit 0", "-v\n-m1\n-s/tmp/tmpbuf\n", "#D:sp algo\n",
     "0", JobEnd::Ok, 1, ""},
    {"MenuSdVariables", &kMenuJob, 3, 3, nullptr, "exit 0", "-dVERIFY=1\n-E_m1_v33\n/tmp/tmpbuf\n",
     "#D:s/d algo\n", nullptr, JobEnd::Ok, 1, ""},
    {"MenuXsvf", &kMenuJob, 5, 1, nullptr, "exit 0", "-v\n-m1\n-x/tmp/tmpbuf\n", "#D:svf algo\n",
     nullptr, JobEnd::Ok, 1, ""},
    {"MenuOtherKindIsNative", &kMenuJob, 7, 1, nullptr, "exit 5", "UNIT.PRJ\n1\n_m1_\n",
     "#D:std algo\n", nullptr, JobEnd::Ok, 1, ""},
    {"AutoSdGetsProgram", &kAutoJob, 2, 0, "PROGRAM", "exit 0",
     "-aPROGRAM\n-E_m1_v33\n/tmp/tmpbuf\n", "#D: s/d algo\n", nullptr, JobEnd::Ok, 1, ""},
    {"AutoSvf", &kAutoJob, 4, 0, "PROGRAM", "exit 0", "-v\n-m1\n-s/tmp/tmpbuf\n", "#D: svf algo\n",
     nullptr, JobEnd::Ok, 1, ""},
    {"FailureLine", &kAutoJob, 0, 0, nullptr,
     "echo 0:000010-0001-0002 > \"$BOARD_SIM_ROOT/tmp/failinfo\"; exit 1", "UNIT.PRJ\n0\n_m1_\n",
     "#D:nm algo\n", nullptr, JobEnd::Fail, -1, "0:000010-0001-0002\n"},
    {"SetupFailure", &kRemoteJob, 0, 1, nullptr, "exit 255", "UNIT.PRJ\n1\n_m1_\n", "#D:nm algo\n",
     nullptr, JobEnd::Fail, -1, "1:ALGO SETUP FAIL\n"},
    {"Killed", &kMenuJob, 0, 1, nullptr, "kill -KILL $$", "UNIT.PRJ\n1\n_m1_\n", "#D:std algo\n",
     nullptr, JobEnd::Cancel, 2, ""},
    {"Crash", &kRemoteJob, 0, 1, nullptr, "kill -SEGV $$", "UNIT.PRJ\n1\n_m1_\n", "#D:nm algo\n",
     nullptr, JobEnd::SysErr, -2, ""},
};

class RunJobOf : public ::testing::TestWithParam<JobCase> {
  protected:
    void SetUp() override {
        plat::System("mknod /dev/mem c 1 1");
        ASSERT_EQ(MapHwRegs(), 1);
        InitGpio();
        std::snprintf(ProjectName, sizeof ProjectName, "UNIT.PRJ");
        char names[360] = "Erase,Program,Verify";
        SplitOps(names);
        // Records go where the PC's would, so that what the child sends can be read back.
        WorkMode = 1;
        UsbCmdFd = plat::Open("/tmp/usbrecords", O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(UsbCmdFd, 0);
        plat::Unlink("/tmp/args");
        plat::Unlink("/tmp/failinfo");
        std::memset(FailLine, 0, sizeof FailLine);
        Param.AlgKind = GetParam().algKind;
        Param.VccLevel = 33;
        Param.VppLevel = 0;
        const std::string script = std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > ") +
                                   "\"$BOARD_SIM_ROOT/tmp/args\"\n" + GetParam().end + "\n";
        std::ofstream(plat::HostPath("/tmp/algo"), std::ios::trunc) << script;
        plat::System("chmod 755 /tmp/algo");
    }
    void TearDown() override {
        plat::Close(UsbCmdFd);
        UsbCmdFd = -1;
        WorkMode = 0;
        Param = {};
    }
};

TEST_P(RunJobOf, StartsProgram) {
    const JobCase& c = GetParam();
    // What a job leaves behind: mask bits an algorithm program set, a supply switched on.
    GIntCtlAddr.Write32(regs::INTMSK, regs::INTMSK_TIMER4 | regs::INTMSK_EINT8_23);
    VxxOnOff(1, 1);

    CapturedOutput output;
    const JobResult result = RunJob({c.index, c.playerOp, *c.front});
    const std::string console = output.Text();

    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.status, c.status);
    EXPECT_STREQ(result.failLine.data(), c.failLine);
    EXPECT_EQ(HostFile("/tmp/args"), c.args);
    EXPECT_NE(console.find(c.console), std::string::npos) << console;

    const std::string records = HostFile("/tmp/usbrecords");
    if (c.started) {
        ASSERT_EQ(records.size(), sizeof(MsgRecord));
        MsgRecord rec;
        std::memcpy(&rec, records.data(), sizeof rec);
        EXPECT_EQ(rec.Code, kMsgOpStart);
        EXPECT_EQ(rec.Value, 1);
        EXPECT_STREQ(rec.Text, c.started);
    } else {
        EXPECT_EQ(records.size(), 0u) << "the program or the caller answers, not the job run";
    }

    const bool good = c.status > 0;
    EXPECT_EQ(sim::BoardOutput(sim::PH, kLedBusy), 0);
    EXPECT_EQ(sim::BoardOutput(sim::PH, kLedFail), good ? 0 : 1);
    EXPECT_EQ(sim::BoardOutput(sim::PH, kLedPass), good ? 1 : 0);
    EXPECT_EQ(GIntCtlAddr.Read32(regs::INTMSK) & (regs::INTMSK_TIMER4 | regs::INTMSK_EINT8_23), 0u);
    EXPECT_FALSE(sim::SupplyState(1).on);
    EXPECT_EQ(JobRunning, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunJobOf, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
