#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "sandbox_fixture.h"
#include "sigrok.h"
#include "test_board.h"

namespace {

// Runs the board program on its own test board (the test process's board may hold latches
// earlier tests left).
pid_t RunProgram(const std::string& root, const char* path, const char* arg) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", root.c_str(), 1);
        execl(path, path, arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

TEST(Trace, BitBangedUartDecodesWithSigrok) {
    const TestBoard board({.trace = {"GPH4", "GPH6", "GPB0"}});
    const std::string bytes = "Hi\x55\xAA\x01\x7F";
    pid_t pid = RunProgram(board.Root(), BITBANG_PROGRAM, bytes.c_str());
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string vcd = board.TraceOf(pid);
    ASSERT_TRUE(std::filesystem::exists(vcd)) << vcd;
    std::string text = simtest::ReadFile(vcd);
    EXPECT_NE(text.find("$timescale 1 ns $end"), std::string::npos);
    EXPECT_NE(text.find(" GPB0 $end"), std::string::npos);

    std::string decoded =
        SigrokDecode("vcd:downsample=10", vcd, "-P uart:rx=GPH4:baudrate=9600 -A uart=rx-data");
    const std::optional<std::string> got = AnnotatedBytes(decoded);
    ASSERT_TRUE(got) << decoded;
    EXPECT_EQ(*got, bytes) << decoded;

    // The strobe line: one rising edge per byte after the initial values.
    size_t var = text.find(" GPH6 $end");
    ASSERT_NE(var, std::string::npos);
    std::string id = text.substr(text.rfind(' ', var - 1) + 1, var - text.rfind(' ', var - 1) - 1);
    std::istringstream body(text.substr(text.find("$end", text.find("$dumpvars"))));
    int rising = 0;
    std::string line;
    while (std::getline(body, line)) rising += line == "1" + id;
    EXPECT_EQ(rising, static_cast<int>(bytes.size()));
}

}  // namespace
