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

// The launcher with its live panel, its output in a file, typed at like a terminal.
class LivePanel {
  public:
    LivePanel()
        : out_((std::filesystem::temp_directory_path() /
                ("launcher-" + std::to_string(getpid()) + ".txt"))
                   .string()),
          keyboard_(popen(("timeout 60 " BOARDRUN_PATH " > " + out_ + " 2>&1").c_str(), "w")) {}
    ~LivePanel() {
        if (keyboard_) pclose(keyboard_);
        std::filesystem::remove(out_);
    }
    explicit operator bool() const { return keyboard_ != nullptr; }
    void Type(const char* keys) {
        std::fputs(keys, keyboard_);
        std::fflush(keyboard_);
    }
    std::string Text() const {
        std::ifstream in(out_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The output holds text within 20 s.
    bool Shown(const std::string& text) const {
        for (int waited = 0; waited < 20000; waited += 20) {
            if (Text().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Types q and waits for the end: the launcher's exit status, -1 for another end.
    int Quit() {
        Type("q");
        const int status = pclose(keyboard_);
        keyboard_ = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    std::string out_;
    FILE* keyboard_;
};

// A person at the terminal: the board comes up on the top menu, DOWN goes to the next entry,
// q ends it. The keys are typed once the panel shows what they need.
TEST(Launcher, PanelShowsTheTopMenu) {
    LivePanel panel;
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel.Shown("|  SELECT OPERATION  |\n|                    |\n|1:RUN"));
    panel.Type("\033[B");
    EXPECT_TRUE(panel.Shown("|2:SELECT PROJECT    |"));
    EXPECT_EQ(panel.Quit(), 0);
    EXPECT_NE(panel.Text().find("simulated board in /"), std::string::npos) << panel.Text();
}

// The keys of outside equipment on the live panel: the device in the socket, the number on
// the ATE lines and the start line, shown under the supplies.
TEST(Launcher, PanelKeysSetTheInputLines) {
    LivePanel panel;
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel.Shown("SOCKET empty  ATE number 0, start low"));
    panel.Type("i++-+h");
    EXPECT_TRUE(panel.Shown("SOCKET device  ATE number 2, start high"));
    panel.Type("ih");
    EXPECT_TRUE(panel.Shown("SOCKET empty  ATE number 2, start low"));
    EXPECT_EQ(panel.Quit(), 0);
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
TEST_P(LauncherKeys, RunAutoOnDemoProject) {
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
