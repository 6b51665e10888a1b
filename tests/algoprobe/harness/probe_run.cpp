#include "probe_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr auto kRunLimit = std::chrono::seconds(20);

extern "C" char** environ;

// The environment with BOARD_SIM_ROOT pointing at the sandbox.
std::vector<std::string> BoardEnvironment(const std::string& root) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "BOARD_SIM_ROOT=", 15) != 0) env.emplace_back(*e);
    env.push_back("BOARD_SIM_ROOT=" + root);
    return env;
}

void Drain(int fd, std::string& into) {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) into.append(chunk, static_cast<size_t>(n));
}

}  // namespace

Bytes PatternData(int area, uint64_t address, int length) {
    Bytes b(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) b[i] = static_cast<uint8_t>((address + i) * 7 + area * 31 + 1);
    return b;
}

std::string Show(const pcpeer::MessageRecord& rec) {
    return std::to_string(rec.Code) + "/" + std::to_string(rec.Value) + "/" + rec.TextString();
}

ProbeResult RunProbe(const Sandbox& board, const ProbeRun& run) {
    pcpeer::Peer pc(board.Root());
    if (!run.preSent.empty()) pc.SendData(run.preSent);

    std::vector<std::string> args{"algo", run.project, run.op};
    if (!run.tags.empty()) args.push_back(run.tags);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = BoardEnvironment(board.Root());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        execve(run.program.empty() ? ALGO_PROBE_PATH : run.program.c_str(), argv.data(),
               envp.data());
        _exit(127);
    }
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);

    ProbeResult result;
    result.pid = pid;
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
        result.records.push_back(Show(*rec));
        if (rec->Code == 131) {
            area = rec->Value;
            address = std::strtoull(rec->TextString().c_str(), nullptr, 16);
        } else if (rec->Code == 132) {
            const Bytes data = run.pcData(area, address, rec->Value);
            pc.SendData(data);
        } else if (rec->Code == 133 || rec->Code == 134) {
            Bytes block(static_cast<size_t>(rec->Value));
            block.resize(pc.ReceiveData(block));
            result.blocks.push_back(std::move(block));
        }
    }
    Drain(out[0], result.out);
    ::close(out[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
