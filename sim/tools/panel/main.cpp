// panel ROOT              the front panel of the simulated board at ROOT, live in the terminal:
//                         arrows, Enter and Esc press the board's keys, q quits; i puts a
//                         device into the socket or takes it out, + and - step the number on
//                         the ATE lines, s gives a 100 ms start pulse, h holds or drops start
// panel ROOT --once       print the panel once and end
// panel ROOT --key NAME   press one key (ENTER, ESC, LEFT, RIGHT, UP, DOWN) and end
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "external_inputs.h"
#include "pcpeer.h"
#include "screen.h"

namespace {

constexpr int kRefreshMs = 100;
constexpr int kSequenceMs = 30;  // the rest of an escape sequence arrives within this

termios SavedTerminal;
bool TerminalChanged = false;

void RestoreTerminal() {
    if (TerminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    TerminalChanged = false;
}

void OnSignal(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Keys one at a time, no echo; Ctrl-C still ends the tool.
void RawKeys() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedTerminal) != 0) return;
    termios raw = SavedTerminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    TerminalChanged = true;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
}

bool ReadyWithin(int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

// One key press as the terminal sends it; empty at end of input.
std::string ReadKey() {
    std::string bytes;
    char c;
    if (read(STDIN_FILENO, &c, 1) != 1) return bytes;
    bytes += c;
    while (c == '\x1b' || (bytes.size() > 1 && bytes.size() < 3)) {
        if (!ReadyWithin(kSequenceMs) || read(STDIN_FILENO, &c, 1) != 1) break;
        bytes += c;
        c = 0;
    }
    return bytes;
}

constexpr int kStartPulseMs = 100;

// The keys that stand in for outside equipment; any other key does nothing.
void EquipmentKey(const pcpeer::Peer& board, const std::string& bytes, std::string& note) {
    const std::string& root = board.Root();
    sim::ExternalInputs& in = sim::InputsAt(root);
    if (bytes == "i") {
        sim::SetSocket(root, in.socket == 0);
        note = in.socket ? "device put into the socket" : "device taken out";
    } else if (bytes == "+" || bytes == "-") {
        const int number = int(in.ateByte & 0x3F) + (bytes == "+" ? 1 : 63);
        sim::SetAteNumber(root, number % 64);
        note = "ATE number " + std::to_string(number % 64);
    } else if (bytes == "s") {
        sim::PulseStart(root, kStartPulseMs);
        note = "start pulse";
    } else if (bytes == "h") {
        sim::SetAteStart(root, (in.ateByte & 0x80) == 0);
        note = in.ateByte & 0x80 ? "start held high" : "start low";
    }
}

int Live(pcpeer::Peer& board) {
    RawKeys();
    std::string shown,
        note = "keys: arrows Enter Esc, q quits; i socket, + - ATE number, s h start";
    for (;;) {
        const std::string page = panel::Render(board) + note + "\n";
        if (page != shown) {
            printf("\x1b[H\x1b[2J%s", page.c_str());
            fflush(stdout);
            shown = page;
        }
        if (!ReadyWithin(kRefreshMs)) continue;
        const std::string bytes = ReadKey();
        if (bytes.empty() || bytes == "q") break;
        if (auto code = panel::KeyBySequence(bytes)) {
            board.PressKey(*code);
            note = "pressed key " + std::to_string(*code);
        } else {
            EquipmentKey(board, bytes, note);
        }
    }
    RestoreTerminal();
    printf("\n");
    return 0;
}

int Usage() {
    fprintf(stderr, "usage: panel ROOT [--once | --key ENTER|ESC|LEFT|RIGHT|UP|DOWN]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    pcpeer::Peer board(argv[1]);
    if (argc == 2) return Live(board);
    if (std::strcmp(argv[2], "--once") == 0) {
        printf("%s", panel::Render(board).c_str());
        return 0;
    }
    if (std::strcmp(argv[2], "--key") == 0 && argc == 4) {
        auto code = panel::KeyByName(argv[3]);
        if (!code) return Usage();
        return board.PressKey(*code) ? 0 : 1;
    }
    return Usage();
}
