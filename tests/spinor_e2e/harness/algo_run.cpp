#include "algo_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board_setup.h"
#include "framework/bringup.h"
#include "framework/windows.h"
#include "pcpeer.h"
#include "platform.h"

extern "C" char** environ;

namespace {

constexpr auto kRunLimit = std::chrono::seconds(60);
const char* const kNodes[] = {"mknod /dev/usbcmd c 52 1",  "mknod /dev/usbdat c 52 2",
                              "mknod /dev/spi c 54 0",     "mknod /dev/lcd c 55 0",
                              "mknod /dev/ttyS1 c 204 65", "mknod /dev/Irq19 c 60 0"};

std::vector<std::string> Environment(const std::string& root) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "BOARD_SIM_ROOT=", 15) != 0) env.emplace_back(*e);
    }
    env.push_back("BOARD_SIM_ROOT=" + root);
    return env;
}

void Drain(int fd, std::string& into) {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) into.append(chunk, static_cast<size_t>(n));
}

}  // namespace

Board::Board(const std::string& description) {
    char dir[] = "/tmp/bootmem_e2e.XXXXXX";
    root_ = mkdtemp(dir);
    sim::PrepareBoard(root_, description);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", root_.c_str(), 1);
        for (const char* cmd : kNodes) {
            if (plat::System(cmd) != 0) _exit(1);
        }
        // The port directions the control program sets at its start-up.
        MemFd = plat::Open("/dev/mem", O_RDWR | O_SYNC);
        GIObaseAddr = plat::MapWindow(MemFd, regs::PHYS_GPIO, regs::WINDOW_SIZE);
        InitGpio();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    Write("/tmp/failinfo", {});
}

Board::~Board() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void Board::WriteParam(const ParamBlock& param) const {
    const auto* p = reinterpret_cast<const uint8_t*>(&param);
    Write("/tmp/par", Bytes(p, p + sizeof param));
}

void Board::Write(const std::string& boardPath, const Bytes& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Host(boardPath)).parent_path());
    std::ofstream out(Host(boardPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes Board::Read(const std::string& boardPath) const {
    std::ifstream in(Host(boardPath), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Board::FailInfo() const {
    const Bytes b = Read("/tmp/failinfo");
    return std::string(b.begin(), b.end());
}

bool RunResult::Has(const std::string& record) const {
    for (const auto& r : records) {
        if (r == record) return true;
    }
    return false;
}

RunResult RunAlgo(const Board& board, const std::string& program, const std::string& op,
                  const PcData& pcData, const std::string& tags, const RecordWatch& watch) {
    pcpeer::Peer pc(board.Root());
    std::vector<std::string> args{"algo", "job.prj", op, tags};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = Environment(board.Root());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);

    RunResult result;
    int area = 0;
    uint64_t address = 0;
    bool exited = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (true) {
        Drain(out[0], result.out);
        const auto rec = pc.ReceiveRecord(exited ? 0 : 10);
        if (!rec) {
            if (exited) break;
            if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                result.out += "\n[killed: the run took too long]\n";
                exited = true;
            }
            continue;
        }
        result.records.push_back(std::to_string(rec->Code) + "/" + std::to_string(rec->Value) +
                                 "/" + rec->TextString());
        if (watch) watch(pid, result.records.back());
        if (rec->Code == 131) {
            area = rec->Value;
            address = std::strtoull(rec->TextString().c_str(), nullptr, 16);
        } else if (rec->Code == 132) {
            pc.SendData(pcData(area, address, rec->Value));
            address += static_cast<uint64_t>(rec->Value);
        } else if (rec->Code == 133 || rec->Code == 134) {
            Bytes block(static_cast<size_t>(rec->Value));
            block.resize(pc.ReceiveData(block));
            if (rec->Code == 133)
                result.readBack.insert(result.readBack.end(), block.begin(), block.end());
            result.blocks.push_back(std::move(block));
        }
    }
    Drain(out[0], result.out);
    ::close(out[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

PcData ImageData(const Bytes& image, uint64_t base) {
    return [image, base](int, uint64_t address, int length) {
        Bytes out(static_cast<size_t>(length), 0xFF);
        for (size_t i = 0; i < out.size(); ++i) {
            const uint64_t at = address - base + i;
            if (address >= base && at < image.size()) out[i] = image[at];
        }
        return out;
    };
}

ParamBlock MakeParam(const char* opNames, const char* autoSeq, int64_t start0, int64_t length0) {
    ParamBlock p{};
    std::strncpy(p.DeviceName, "TESTCHIP", sizeof p.DeviceName - 1);
    std::strncpy(p.OpNames, opNames, sizeof p.OpNames - 1);
    std::memcpy(p.AutoSeq, autoSeq, std::min(std::strlen(autoSeq), sizeof p.AutoSeq));
    p.AreaStart[0] = start0;
    p.AreaLength[0] = length0;
    p.AreaEnd[0] = start0 + length0 - 1;
    p.VppLevel = 33;
    p.VccLevel = 33;
    p.Vcc2Level = 33;
    return p;
}
