// boardrun: a simulated board for a person at a terminal or for a script. It makes the board
// (a chip model in the socket, projects on the SD card), starts the control program on it in
// standalone or ATE mode, and then either opens the live front panel or presses the keys
// given on the command line and prints the panel and the chip's state files. --help says how.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "board_setup.h"
#include "external_inputs.h"
#include "options.h"
#include "pcpeer.h"
#include "screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kEnterKey = 31;

std::string Description(const boardrun::Options& o) {
    std::string d = "settings.version = 1.00;boardrun\n";
    if (o.model->name != "none") d += "target = " + o.model->name + "\n";
    if (!o.preset.empty()) d += "target.preset = " + o.preset + "\n";
    if (!o.password.empty()) d += "sd.password = " + o.password + "\n";
    // A person sees the screens' pauses; a script does not wait for them.
    d += o.keys ? "time.scale = 0\n" : "time.scale = 1\n";
    return d;
}

bool PutProjects(const boardrun::Options& o, const std::string& root) {
    const fs::path card = fs::path(root) / "tmp/mmc";
    fs::create_directories(card);
    for (const std::string& file : o.projects) {
        std::error_code ec;
        fs::copy_file(file, card / fs::path(file).filename(), fs::copy_options::overwrite_existing,
                      ec);
        if (ec) {
            std::fprintf(stderr, "boardrun: cannot copy %s: %s\n", file.c_str(),
                         ec.message().c_str());
            return false;
        }
    }
    if (!o.demo) return true;
    std::string why;
    const auto demo = boardrun::DemoProject(*o.model, o.preset, why);
    if (!demo) {
        std::fprintf(stderr, "boardrun: no demo project for %s: %s\n", o.model->name.c_str(),
                     why.c_str());
        return o.projects.size() > 0;
    }
    prjbuild::WriteFile((card / "DEMO.PRJ").string(), prjbuild::Build(*demo));
    return true;
}

pid_t StartApp(const std::string& root) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", root.c_str(), 1);
        const int console =
            open((root + "/console.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(console, 1);
        dup2(console, 2);
        execl(APP_PATH, "app", nullptr);
        _exit(127);
    }
    return pid;
}

std::string Console(const std::string& root) {
    std::ifstream in(root + "/console.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The exit status of app once it has ended, else -1.
int Ended(pid_t app) {
    int status = 0;
    if (waitpid(app, &status, WNOHANG) != app) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitStarted(const std::string& root, pid_t app) {
    for (const auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(10ms))
        if (Console(root).find("#D:loglevel:") != std::string::npos) return true;
    (void)app;
    return false;
}

// Waits until the board is idle: no job running (busy LED off) and the panel unchanged for a
// while. False when app ended (status set) or the time ran out.
bool WaitIdle(pcpeer::Peer& board, pid_t app, int& status, int timeoutSeconds) {
    const auto end = Clock::now() + std::chrono::seconds(timeoutSeconds);
    std::string last = panel::Render(board);
    auto since = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        if ((status = Ended(app)) >= 0) return false;
        const std::string now = panel::Render(board);
        if (now != last || board.Leds()[0] == 1 || board.KeysWaiting() != 0) {
            last = now;
            since = Clock::now();
        } else if (Clock::now() - since >= 250ms) {
            return true;
        }
    }
    return false;
}

void PrintStateFiles(const std::string& root, const boardrun::Options& o) {
    if (o.model->stateBase.empty()) return;
    for (const auto& entry : fs::directory_iterator(fs::path(root) / ".board")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(o.model->stateBase + ".", 0) != 0) continue;
        std::printf("chip state %s: %ju bytes\n", entry.path().c_str(),
                    uintmax_t(entry.file_size()));
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<unsigned char> bytes(o.dump);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        bytes.resize(size_t(in.gcount()));
        for (size_t i = 0; i < bytes.size(); ++i)
            std::printf("%s%02X%s", i % 16 ? " " : "  ", bytes[i],
                        i % 16 == 15 || i + 1 == bytes.size() ? "\n" : "");
    }
}

std::string StepName(const boardrun::Step& step) {
    switch (step.kind) {
        case boardrun::Step::kKey:
            for (const char* n : {"ENTER", "ESC", "LEFT", "RIGHT", "UP", "DOWN"})
                if (panel::KeyByName(n) == step.value) return n;
            return std::to_string(step.value);
        case boardrun::Step::kInsert:
            return "INSERT";
        case boardrun::Step::kRemove:
            return "REMOVE";
        case boardrun::Step::kSocketPulse:
            return "PULSE=" + std::to_string(step.value);
        case boardrun::Step::kAteNumber:
            return "ATE=" + std::to_string(step.value);
        case boardrun::Step::kStartHigh:
            return "START";
        case boardrun::Step::kStartLow:
            return "STOP";
        case boardrun::Step::kStartPulse:
            return "START=" + std::to_string(step.value);
    }
    return "?";
}

void Take(pcpeer::Peer& board, const boardrun::Step& step) {
    const std::string& root = board.Root();
    switch (step.kind) {
        case boardrun::Step::kKey:
            board.PressKey(step.value);
            return;
        case boardrun::Step::kInsert:
        case boardrun::Step::kRemove:
            sim::SetSocket(root, step.kind == boardrun::Step::kInsert);
            return;
        case boardrun::Step::kSocketPulse:
            sim::PulseSocket(root, step.value);
            return;
        case boardrun::Step::kAteNumber:
            sim::SetAteNumber(root, step.value);
            return;
        case boardrun::Step::kStartHigh:
        case boardrun::Step::kStartLow:
            sim::SetAteStart(root, step.kind == boardrun::Step::kStartHigh);
            return;
        case boardrun::Step::kStartPulse:
            sim::PulseStart(root, step.value);
            return;
    }
}

int RunKeys(const boardrun::Options& o, const std::string& root, pid_t app) {
    pcpeer::Peer board(root);
    int status = -1;
    const auto keyName = [&](size_t i) { return StepName((*o.keys)[i]); };
    bool delivered = WaitIdle(board, app, status, o.timeoutSeconds);
    for (size_t i = 0; delivered && i < o.keys->size(); ++i) {
        Take(board, (*o.keys)[i]);
        delivered = WaitIdle(board, app, status, o.timeoutSeconds);
        if (!delivered && status < 0) {
            std::fprintf(stderr, "boardrun: the board did not settle after key %zu (%s) in %d s\n",
                         i + 1, keyName(i).c_str(), o.timeoutSeconds);
        } else if (!delivered && i + 1 < o.keys->size()) {
            std::fprintf(stderr, "boardrun: the control program ended after key %zu (%s)\n", i + 1,
                         keyName(i).c_str());
        } else if (!delivered) {
            delivered = true;  // ended by the last key: what the keys asked for
        }
    }
    std::printf("%s", panel::Render(board).c_str());
    if (status >= 0) std::printf("app ended with status %d\n", status);
    PrintStateFiles(root, o);
    return delivered ? 0 : 1;
}

int RunPanel(const std::string& root) {
    std::printf("simulated board in %s\n", root.c_str());
    std::fflush(stdout);
    const pid_t panel = fork();
    if (panel == 0) {
        execl(PANEL_PATH, "panel", root.c_str(), nullptr);
        std::perror(PANEL_PATH);
        _exit(127);
    }
    int status = 0;
    waitpid(panel, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool help = false;
    const std::optional<boardrun::Options> options = boardrun::ParseOptions(argc, argv, help);
    if (help) {
        std::fputs(boardrun::kUsage, stdout);
        return 0;
    }
    if (!options) return 2;
    const boardrun::Options& o = *options;
    if (APP_PATH[0] == 0 || (!o.keys && PANEL_PATH[0] == 0)) {
        std::fprintf(stderr, "boardrun: the control program or the panel is not built\n");
        return 2;
    }
    std::string root = o.root;
    const bool fresh = root.empty();
    if (fresh) {
        root = (fs::temp_directory_path() / "board-XXXXXX").string();
        if (!mkdtemp(root.data())) return 2;
    } else {
        fs::create_directories(root);
        root = fs::absolute(root).string();
    }
    sim::PrepareBoard(root, Description(o));
    if (!PutProjects(o, root)) return 2;
    if (o.ate) sim::SetAteNumber(root, 1);  // a number on the lines chooses ATE mode

    const pid_t app = StartApp(root);
    int result;
    if (!WaitStarted(root, app)) {
        std::fprintf(stderr, "boardrun: the control program did not start; its console:\n%s",
                     Console(root).c_str());
        result = 1;
    } else {
        if (!o.ate) pcpeer::Peer(root).PressKey(kEnterKey);  // the first key chooses standalone
        result = o.keys ? RunKeys(o, root, app) : RunPanel(root);
    }
    kill(app, SIGKILL);
    waitpid(app, nullptr, 0);
    if (fresh && !o.keep) {
        fs::remove_all(root);
    } else {
        std::printf("the board stays in %s (its console in console.txt)\n", root.c_str());
    }
    return result;
}
