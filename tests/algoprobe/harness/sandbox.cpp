#include "sandbox.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The nodes as the control program makes them at start-up.
const char* const kMknod[] = {
    "mknod /dev/ttyS1 c 204 65", "mknod /dev/can c 51 0",   "mknod /dev/usbcmd c 52 1",
    "mknod /dev/usbdat c 52 2",  "mknod /dev/spi c 54 0",   "mknod /dev/lcd c 55 0",
    "mknod /dev/key c 56 0",     "mknod /dev/Irq19 c 60 0", "mknod /dev/seldom c 61 0",
    "mknod /dev/encode c 62 0",
};

void RunBoardShell(const std::string& root) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", root.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(BOARD_SHELL_PATH)};
        for (const char* cmd : kMknod) argv.push_back(const_cast<char*>(cmd));
        argv.push_back(nullptr);
        execv(BOARD_SHELL_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sandbox %s: making the device nodes failed\n", root.c_str());
        std::exit(2);
    }
}

constexpr uint32_t kChipMemOffset = 16;
constexpr size_t kChipSize = 0x10000;

}  // namespace

Sandbox::Sandbox(const std::string& description) : BoardFiles("/tmp/probe_board", description) {
    RunBoardShell(Root());
    Write("/tmp/failinfo", {});
}

void Sandbox::SetChip(bool notBlank, const Bytes& memory, uint32_t at) const {
    Bytes file(kChipMemOffset + kChipSize, 0xFF);
    file[0] = notBlank ? 1 : 0;
    std::copy(memory.begin(), memory.end(), file.begin() + kChipMemOffset + at);
    Write("/tmp/probechip", file);
}

bool Sandbox::ChipNotBlank() const {
    const Bytes file = Read("/tmp/probechip");
    return !file.empty() && file[0] != 0;
}

Bytes Sandbox::ChipMemory(uint32_t at, size_t count) const {
    const Bytes file = Read("/tmp/probechip");
    if (file.size() < kChipMemOffset + at + count) return {};
    return Bytes(file.begin() + kChipMemOffset + at, file.begin() + kChipMemOffset + at + count);
}
