// The board launcher as a person and a script use it: the live panel on the top menu, a run
// made of keys from the command line, and clear errors for what it does not know.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Launched {
    int status;
    std::string out;
};

// The launcher with arguments (and its standard error in the output), under a time limit.
Launched Launch(const std::string& arguments, const std::string& input = "") {
    const std::string command = (input.empty() ? std::string() : "(" + input + ") | ") +
                                "timeout 60 " BOARDRUN_PATH " " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {-1, ""};
    std::string out;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Launcher, PanelShowsTheTopMenu) {
    // A person at the terminal: the board comes up, DOWN is pressed, then q.
    const Launched run = Launch("", "sleep 2; printf '\\033[B'; sleep 1; printf q");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("|  SELECT OPERATION  |\n|                    |\n|1:RUN"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("|2:SELECT PROJECT    |"), std::string::npos) << run.out;
}

TEST(Launcher, KeysRunAutoOnTheDemoProject) {
    const Launched run = Launch("--keys DOWN,ENTER,ENTER,UP,ENTER,ENTER --dump 16");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(
        run.out.find("|        RUN         |\n|NOR hybrid32m_bottom|\n| 0:AUTO       OK    |"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(".board/spinor.array: 33554432 bytes"), std::string::npos) << run.out;
}

TEST(Launcher, RefusesWhatItDoesNotKnow) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--target eeprom", "unknown target 'eeprom' (spinor, cortexm-swd, none)"},
        {"--target cortexm-swd --preset m0-tiny", "unknown preset 'm0-tiny' of cortexm-swd"},
        {"--keys DOWN,LFET", "unknown key 'LFET'"},
        {"--project nosuch.prj", "no project file nosuch.prj"},
        {"--password 12345", "a password is six digits"},
    };
    for (const auto& c : cases) {
        const Launched run = Launch(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

}  // namespace
