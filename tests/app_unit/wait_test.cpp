// Decoding a child's end: results, the failure line, the run line in the log, and a wait that
// outlasts watch ticks.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "launch.h"
#include "logfile.h"
#include "platform.h"
#include "watch.h"

namespace {

std::string HostFile(const char* boardPath) {
    std::ifstream in(plat::HostPath(boardPath));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Wait : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(plat::HostPath("/tmp/mmc/log.txt"), std::ios::trunc).flush();
        Setting.loglevel = 1;
        SdIn = 1;
        ASSERT_EQ(InitLog(), 1);
        char names[360] = "Prog,Verify";
        SplitOps(names);
        std::memset(FailLine, 0, sizeof FailLine);
        LastResult = 7;
    }
    void TearDown() override {
        plat::Close(LogFd);
        LogFd = 0;
    }
    // Starts a child that ends as end() decides and waits for it as a run of operation 1.
    template <typename End>
    int Run(End end) {
        ChildPid = fork();
        if (ChildPid == 0) {
            end();
            _exit(99);
        }
        return WaitAlg(1);
    }
};

TEST_F(Wait, DecodesEveryKindOfEnd) {
    struct Case {
        const char* what;
        int status;  // exit status, or -signal
        int result;
        int lastResult;
        const char* logLine;
    };
    const Case cases[] = {
        {"success", 5, 1, 1, "OP:PROG:S\n"},
        {"other status", 0, 1, 1, "OP:PROG:S\n"},
        {"set-up failure", 255, -1, 0, "OP:PROG:F:1:ALGO SETUP FAIL\n"},
        {"bad operation", 254, -1, 0, "OP:PROG:F:1:BAD OPERATION\n"},
        {"cancel", -SIGKILL, 2, 2, "OP:PROG:B\n"},
        {"crash", -SIGSEGV, -2, 7, "OP:PROG:F:sys\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(plat::HostPath("/tmp/mmc/log.txt"), std::ios::trunc).flush();
        LastResult = 7;
        const int result = Run([&] {
            // The default action, not a handler the process may hold (a sanitizer's), so
            // that the child dies of the signal.
            if (c.status < 0) {
                signal(-c.status, SIG_DFL);
                raise(-c.status);
            }
            _exit(c.status);
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(LastResult, c.lastResult) << c.what;
        EXPECT_EQ(HostFile("/tmp/mmc/log.txt"), c.logLine) << c.what;
    }
}

// The failure line is the first line of the file up to and with its newline, at most 38
// characters; the run line takes its newline from it, or gets one when it has none.
TEST_F(Wait, FailureTakesTheFirstLineOfTheFailureFile) {
    const std::string cut = "1:" + std::string(36, 'L');  // 38 characters of a longer line
    const struct {
        std::string file;
        std::string line;
        std::string logLine;
    } cases[] = {
        {"1:000010-0001-0002\nsecond line\n", "1:000010-0001-0002\n",
         "OP:PROG:F:1:000010-0001-0002\n"},
        {"1:NO NEWLINE", "1:NO NEWLINE", "OP:PROG:F:1:NO NEWLINE\n"},
        {cut + "LL\n", cut, "OP:PROG:F:" + cut + "\n"},
        {"", "", "OP:PROG:F:\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(plat::HostPath("/tmp/mmc/log.txt"), std::ios::trunc).flush();
        std::ofstream(plat::HostPath("/tmp/failinfo"), std::ios::trunc) << c.file;
        EXPECT_EQ(Run([] { _exit(1); }), -1);
        EXPECT_EQ(std::string(FailLine), c.line) << c.file;
        EXPECT_EQ(HostFile("/tmp/mmc/log.txt"), c.logLine) << c.file;
    }
}

TEST_F(Wait, WaitOutlastingTheWatchTicksStillGetsTheRealEnd) {
    EXPECT_EQ(Run([] {
                  usleep(1200 * 1000);
                  _exit(1);
              }),
              -1)
        << "an interrupted wait must not be taken as the child's end";
    EXPECT_EQ(LastResult, 0);
}

TEST(Log, NothingIsWrittenWhileTheLogIsClosed) {
    std::ofstream(plat::HostPath("/tmp/mmc/log.txt"), std::ios::trunc).flush();
    LogFd = 0;
    LogClass = 1;
    SdIn = 1;
    WriteLog("OP:X:S\n");
    EXPECT_EQ(HostFile("/tmp/mmc/log.txt"), "");
}

TEST(Log, ClassZeroEmptiesTheLogAtStart) {
    std::ofstream(plat::HostPath("/tmp/mmc/log.txt"), std::ios::trunc) << "old lines\n";
    Setting.loglevel = 0;
    EXPECT_EQ(InitLog(), 1);
    EXPECT_EQ(LogFd, -1);
    EXPECT_EQ(HostFile("/tmp/mmc/log.txt"), "");
}

}  // namespace
