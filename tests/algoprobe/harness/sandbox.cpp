#include "sandbox.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board_setup.h"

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

Sandbox::Sandbox(const std::string& description) {
    char dir[] = "/tmp/probe_board.XXXXXX";
    root_ = mkdtemp(dir);
    sim::PrepareBoard(root_, description);
    RunBoardShell(root_);
    Write("/tmp/failinfo", {});
}

Sandbox::~Sandbox() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void Sandbox::Write(const std::string& boardPath, const Bytes& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Host(boardPath)).parent_path());
    std::ofstream out(Host(boardPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void Sandbox::WriteParam(const ParamBlock& param) const {
    const auto* p = reinterpret_cast<const uint8_t*>(&param);
    Write("/tmp/par", Bytes(p, p + sizeof param));
}

Bytes Sandbox::Read(const std::string& boardPath) const {
    std::ifstream in(Host(boardPath), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Sandbox::ReadText(const std::string& boardPath) const {
    const Bytes b = Read(boardPath);
    return std::string(b.begin(), b.end());
}

void Sandbox::Remove(const std::string& boardPath) const {
    std::error_code ec;
    std::filesystem::remove(Host(boardPath), ec);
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
