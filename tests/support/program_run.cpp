#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" char** environ;

namespace {

// The environment with BOARD_SIM_ROOT pointing at the sandbox.
std::vector<std::string> BoardEnvironment(const std::string& root) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "BOARD_SIM_ROOT=", 15) != 0) env.emplace_back(*e);
    }
    env.push_back("BOARD_SIM_ROOT=" + root);
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

void Drain(int fd, std::string& into) {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) into.append(chunk, static_cast<size_t>(n));
}

}  // namespace

bool ProgramResult::Has(const std::string& record) const {
    return std::find(records.begin(), records.end(), record) != records.end();
}

std::string Show(const pcpeer::MessageRecord& rec) {
    return std::to_string(rec.Code) + "/" + std::to_string(rec.Value) + "/" + rec.TextString();
}

ProgramResult RunProgram(const std::string& root, const ProgramRun& run) {
    pcpeer::Peer pc(root);
    if (!run.preSent.empty()) pc.SendData(run.preSent);

    std::vector<std::string> args{"algo", run.project, run.op};
    if (!run.tags.empty()) args.push_back(run.tags);
    std::vector<char*> argv = Pointers(args);
    std::vector<std::string> env = BoardEnvironment(root);
    std::vector<char*> envp = Pointers(env);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        execve(run.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);

    ProgramResult result;
    result.pid = pid;
    int area = 0;
    uint64_t address = 0;
    bool exited = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + run.limit;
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
        if (run.watch) run.watch(pid, result.records.back());
        if (rec->Code == 131) {
            area = rec->Value;
            address = std::strtoull(rec->TextString().c_str(), nullptr, 16);
        } else if (rec->Code == 132) {
            pc.SendData(run.pcData ? run.pcData(area, address, rec->Value)
                                   : Bytes(static_cast<size_t>(rec->Value), 0xFF));
            if (run.advanceAddress) address += static_cast<uint64_t>(rec->Value);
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
