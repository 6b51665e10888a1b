// The board launcher as a person and a script use it: the live panel on the top menu, a run
// made of keys from the command line, and clear errors for what it does not know.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

namespace {

struct Launched {
    int status;
    std::string out;
};

// The launcher with arguments (and its standard error in the output), under a time limit.
Launched Launch(const std::string& arguments) {
    const std::string command = "timeout 60 " BOARDRUN_PATH " " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {-1, ""};
    std::string out;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A person at the terminal: the board comes up on the top menu, DOWN goes to the next entry,
// q ends it. The keys are typed once the panel shows what they need.
TEST(Launcher, PanelShowsTheTopMenu) {
    const std::string out =
        (std::filesystem::temp_directory_path() / ("launcher-" + std::to_string(getpid()) + ".txt"))
            .string();
    FILE* keyboard = popen(("timeout 60 " BOARDRUN_PATH " > " + out + " 2>&1").c_str(), "w");
    ASSERT_NE(keyboard, nullptr);
    const auto shown = [&](const std::string& text) {
        for (int waited = 0; waited < 20000; waited += 20) {
            std::ifstream in(out);
            if (std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    EXPECT_TRUE(shown("|  SELECT OPERATION  |\n|                    |\n|1:RUN"));
    std::fputs("\033[B", keyboard);
    std::fflush(keyboard);
    EXPECT_TRUE(shown("|2:SELECT PROJECT    |"));
    std::fputs("q", keyboard);
    const int status = pclose(keyboard);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(out);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("simulated board in /"), std::string::npos) << text;
    std::filesystem::remove(out);
}

// The keys of outside equipment on the live panel: the device in the socket, the number on
// the ATE lines and the start line, shown under the supplies.
TEST(Launcher, PanelKeysSetTheInputLines) {
    const std::string out =
        (std::filesystem::temp_directory_path() / ("inputs-" + std::to_string(getpid()) + ".txt"))
            .string();
    FILE* keyboard = popen(("timeout 60 " BOARDRUN_PATH " > " + out + " 2>&1").c_str(), "w");
    ASSERT_NE(keyboard, nullptr);
    const auto shown = [&](const std::string& text) {
        for (int waited = 0; waited < 20000; waited += 20) {
            std::ifstream in(out);
            if (std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    EXPECT_TRUE(shown("SOCKET empty  ATE number 0, start low"));
    std::fputs("i++-+h", keyboard);
    std::fflush(keyboard);
    EXPECT_TRUE(shown("SOCKET device  ATE number 2, start high"));
    std::fputs("ihq", keyboard);
    const int status = pclose(keyboard);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(out);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("SOCKET empty  ATE number 2, start low"), std::string::npos) << text;
    std::filesystem::remove(out);
}

// Steps of outside equipment from the command line: a device programmed in triggered mass
// production, and a start in ATE mode.
TEST(Launcher, StepsDriveMassProductionAndAte) {
    const Launched mass =
        Launch("--keys DOWN,ENTER,ENTER,DOWN,DOWN,DOWN,ENTER,ENTER,INSERT,REMOVE,INSERT --dump 0");
    ASSERT_EQ(mass.status, 0) << mass.out;
    EXPECT_NE(
        mass.out.find("|MASSP MODE:0        |\n|NOR hybrid32m_bottom|\n|  AUTO        OK    |"),
        std::string::npos)
        << mass.out;
    EXPECT_NE(mass.out.find("SOCKET device"), std::string::npos) << mass.out;

    const Launched ate = Launch("--ate --keys START --dump 0");
    ASSERT_EQ(ate.status, 0) << ate.out;
    EXPECT_NE(
        ate.out.find("|      ATE MODE      |\n|DEMO.PRJ            |\n|  AUTO        OK    |"),
        std::string::npos)
        << ate.out;
    EXPECT_NE(ate.out.find("ATE number 1, start high"), std::string::npos) << ate.out;
}

struct DemoCase {
    const char* target;
    const char* projectLine;
    const char* stateFile;
};

void PrintTo(const DemoCase& c, std::ostream* os) {
    *os << c.target;
}

class LauncherKeys : public ::testing::TestWithParam<DemoCase> {};

// Keys from the command line: DEMO.PRJ selected, the RUN screen opened and AUTO run, on each
// model (the Cortex-M's program needs the FPGA image the RUN screen loads first).
TEST_P(LauncherKeys, RunAutoOnTheDemoProject) {
    const DemoCase& c = GetParam();
    const Launched run = Launch(std::string("--target ") + c.target +
                                " --keys DOWN,ENTER,ENTER,UP,ENTER,ENTER --dump 16");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(std::string("|        RUN         |\n") + c.projectLine +
                           "\n| 0:AUTO       OK    |"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(c.stateFile), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Models, LauncherKeys,
                         ::testing::Values(DemoCase{"spinor", "|NOR hybrid32m_bottom|",
                                                    ".board/spinor.array: 33554432 bytes"},
                                           DemoCase{"cortexm-swd", "|CORTEXM m4-dual-2m  |",
                                                    ".board/cortexm-swd.mem: "}),
                         [](const auto& info) {
                             std::string name = info.param.target;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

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
        {"--keys INSERT,ATE=64", "unknown key 'ATE=64'"},
        {"--keys PULSE=0", "unknown key 'PULSE=0'"},
    };
    for (const auto& c : cases) {
        const Launched run = Launch(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

}  // namespace
