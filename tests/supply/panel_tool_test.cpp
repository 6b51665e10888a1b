// The front-panel tool as a person uses it: live in a terminal (a tmux pane), showing the LCD,
// LEDs and supplies of a running board program, and pressing the board's keys from the
// terminal's arrows, Enter and Esc; and its one-shot forms for scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "board_run.h"
#include "capture.h"

namespace {

std::string Shell(const std::string& command) {
    return Capture(command + " 2>&1");
}

// A tmux server of the test's own, running the panel tool in one 80x24 pane.
class PanelPane {
  public:
    explicit PanelPane(const TestBoard& box) : tmux_("tmux -S " + box.Host("/.board/tmux.sock")) {
        Shell("TERM=xterm " + tmux_ + " new-session -d -x 80 -y 24 '" + PANEL + " " + box.Root() +
              "'");
    }
    ~PanelPane() { Shell(tmux_ + " kill-server"); }
    std::string Screen() const { return Shell(tmux_ + " capture-pane -p"); }
    void Send(const std::string& keys) const { Shell(tmux_ + " send-keys " + keys); }
    // The pane once it shows text, waiting at most 5 s.
    std::string WaitFor(const std::string& text) const {
        std::string screen;
        for (int i = 0; i < 250; ++i) {
            screen = Screen();
            if (screen.find(text) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return screen;
    }
    bool Running() const { return Shell(tmux_ + " list-panes").find("80x24") != std::string::npos; }

  private:
    std::string tmux_;
};

TEST(PanelTool, LiveInATerminal) {
    TestBoard box;
    auto program = boardrun::Start(box, PANEL_ECHO, {"panel_echo", "10000"});
    PanelPane pane(box);

    std::string screen = pane.WaitFor("|PANEL ECHO          |");
    EXPECT_NE(screen.find("|PANEL ECHO          |"), std::string::npos) << screen;
    EXPECT_NE(screen.find("BUSY [ ]  FAIL [ ]  PASS [ ]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("VCC on 3.3V"), std::string::npos) << screen;

    // Each terminal key reaches the program as the board's key code; Esc ends it.
    const struct {
        const char* tmuxKey;
        const char* shown;
    } keys[] = {{"Enter", "|KEY 31"}, {"Up", "|KEY 61"},    {"Down", "|KEY 62"},
                {"Left", "|KEY 55"},  {"Right", "|KEY 59"}, {"Escape", "|KEY 47"}};
    for (const auto& key : keys) {
        pane.Send(key.tmuxKey);
        screen = pane.WaitFor(key.shown);
        EXPECT_NE(screen.find(key.shown), std::string::npos) << key.tmuxKey << "\n" << screen;
    }
    EXPECT_EQ(program.Wait(5000), 0);
    EXPECT_NE(screen.find("BUSY [*]"), std::string::npos) << screen;

    pane.Send("q");
    for (int i = 0; i < 250 && pane.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pane.Running()) << "q ends the tool";
}

TEST(PanelTool, OneShotPrintAndKey) {
    TestBoard box;
    auto program = boardrun::Start(box, PANEL_ECHO, {"panel_echo", "5000"});
    const std::string once = std::string(PANEL) + " " + box.Root() + " --once";
    std::string shown;
    for (int i = 0; i < 250 && shown.find("PANEL ECHO") == std::string::npos; ++i)
        shown = Shell(once);
    EXPECT_EQ(shown.substr(0, 46), "+--------------------+\n|PANEL ECHO          |\n") << shown;

    EXPECT_EQ(Shell(std::string(PANEL) + " " + box.Root() + " --key esc"), "");
    EXPECT_EQ(program.Wait(5000), 0);
    EXPECT_NE(Shell(once).find("|KEY 47              |"), std::string::npos);
    EXPECT_NE(Shell(std::string(PANEL) + " " + box.Root() + " --key F1").find("usage:"),
              std::string::npos);
}

}  // namespace
