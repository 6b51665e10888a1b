#include "keypad.h"

#include <chrono>
#include <thread>

namespace e2e {
std::string Row(const std::string& text) {
    std::string row = text.substr(0, 20);
    row.resize(20, ' ');
    return row;
}

std::string ResultRow(int index, const std::string& name, const std::string& outcome) {
    char head[8];
    std::snprintf(head, sizeof head, "%2d:", index);
    std::string row = head + name.substr(0, 14);
    row.resize(13, ' ');
    return Row(row + outcome);
}

bool StartStandalone(Board& board, bool expectTop) {
    board.Start();
    if (!board.WaitConsole("#D:loglevel:")) return false;
    board.Peer().PressKey(kEnter);
    if (!board.WaitConsole("#D: Standalone   WM #\n")) return false;
    return !expectTop || board.LcdLine(0, Row(kTop)) == Row(kTop);
}

void Press(Board& board, const std::vector<int>& keys) {
    for (const int key : keys) {
        ASSERT_TRUE(board.Peer().PressKey(key));
        for (int waited = 0; board.Peer().KeysWaiting() != 0 && waited < 3000; waited += 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(board.Peer().KeysWaiting(), 0u) << "key " << key << " not read\n"
                                                  << board.Console();
    }
}

void EnterKey(Board& board, std::string from, const std::string& digits) {
    std::vector<int> keys;
    for (size_t i = 0; i < digits.size(); ++i) {
        const int up = (digits[i] - from[i] + 10) % 10;
        // The shorter way round, so that both wraps ('9' to '0' and '0' to '9') are used.
        keys.insert(keys.end(), size_t(up <= 5 ? up : 10 - up), up <= 5 ? kUp : kDown);
        if (i + 1 < digits.size()) keys.push_back(kRight);
    }
    keys.push_back(kEnter);
    Press(board, keys);
}

std::string Lcd(Board& board, int n, const std::string& text) {
    return board.LcdLine(n, Row(text));
}

prjbuild::Project ScriptProject(const std::string& body, const std::string& opNames) {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam(
        {.deviceName = "SCRIPT", .description = "shell", .opNames = opNames, .autoSeq = "1"});
    project.algo = Script("printf '%s\\n' \"$@\" > \"$BOARD_SIM_ROOT/tmp/args\"\n" + body);
    project.buffers.push_back(prjbuild::Pattern(256, 1));
    return project;
}

void PutProject(Board& board, const std::string& name, const prjbuild::Project& project) {
    board.WriteFile("/tmp/mmc/" + name, prjbuild::Build(project));
}

}  // namespace e2e
