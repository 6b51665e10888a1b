#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/driver.h"
#include "framework/jobdata.h"
#include "framework/params.h"
#include "platform.h"

namespace {

class FailExitTest : public ::testing::Test {
  protected:
    std::string failinfo = plat::HostPath("/tmp/failinfo");
    void SetUp() override {
        plat::Mkdir("/tmp");
        std::ofstream(failinfo, std::ios::trunc) << "old line that is longer than the new one\n";
        Param.BlankRetry = 0;
        BlankCheckRunning = BlankRetryPending = 0;
    }
    std::string Line() {
        std::ifstream in(failinfo);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(FailExitTest, WritesTheThreeValuesAndEndsWithStatusOne) {
    const struct {
        int op;
        int32_t a;
        int16_t b, c;
        const char* line;
    } cases[] = {
        {3, 0x1234, 0x00AB, 0x0CDE, "3:001234-00AB-0CDE\n"},
        {11, 0x12345678, -1, 5, "11:12345678-FFFFFFFF-0005\n"},
        {0, -1, 0x7FFF, -32768, "0:FFFFFFFF-7FFF-FFFF8000\n"},
    };
    for (const auto& c : cases) {
        CurOp = c.op;
        EXPECT_EXIT(FailExit(c.a, c.b, c.c), ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(Line(), c.line);
    }
}

TEST_F(FailExitTest, FatalExitWritesItsText) {
    CurOp = 6;
    EXPECT_EXIT(FatalExit("SERVER CLOSE OR ERR"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(Line(), "6:SERVER CLOSE OR ERR\n");
}

TEST_F(FailExitTest, MissingFailureFileStillEndsWithStatusOne) {
    plat::Unlink("/tmp/failinfo");
    EXPECT_EXIT(FailExit(1, 2, 3), ::testing::ExitedWithCode(1),
                "");  // the line goes to stdout, which death tests do not capture
    EXPECT_EXIT(FatalExit("x"), ::testing::ExitedWithCode(1), "");
    struct stat st;
    EXPECT_NE(::stat(failinfo.c_str(), &st), 0) << "the file is not created";
}

// Only the blank check's own run of the AUTO retry returns from FailExit.
TEST_F(FailExitTest, ReturnsOnlyWhileTheRetryCanTakeIt) {
    Param.BlankRetry = 0x0B;
    BlankCheckRunning = 1;
    FailExit(1, 2, 3);
    EXPECT_EQ(BlankRetryPending, 1);
    EXPECT_EQ(Line(), "old line that is longer than the new one\n");

    BlankCheckRunning = 0;
    EXPECT_EXIT(FailExit(1, 2, 3), ::testing::ExitedWithCode(1), "");
    BlankCheckRunning = 1;
    Param.BlankRetry = 0x0A;  // bit 0 clear: no retry
    EXPECT_EXIT(FailExit(1, 2, 3), ::testing::ExitedWithCode(1), "");
}

}  // namespace
