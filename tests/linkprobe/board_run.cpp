#include "board_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/params.h"

namespace boardrun {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void WriteParams(const BoardFiles& box, int vpp, int vcc, int vcc2, int32_t word0) {
    ParamBlock p{};
    std::strcpy(p.DeviceName, "PROBE");
    p.VppLevel = static_cast<uint8_t>(vpp);
    p.VccLevel = static_cast<uint8_t>(vcc);
    p.Vcc2Level = static_cast<uint8_t>(vcc2);
    p.ParamWords[0] = word0;
    box.WriteParam(p);
    box.WriteText("/tmp/failinfo", "");
}

int Run::Wait(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid > 0) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            pid = -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            pid = -1;
            status = -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

void Run::AwaitOutput(const std::string& text) const {
    for (int i = 0; i < 2000 && Output().find(text) == std::string::npos; ++i) usleep(1000);
}

Run Start(const BoardFiles& box, const std::string& program, std::vector<std::string> args,
          int stdoutFd) {
    static int counter = 0;
    Run run;
    run.outPath = box.Host("/.board/run" + std::to_string(++counter) + ".out");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", box.Root().c_str(), 1);
        int out = open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(stdoutFd >= 0 ? stdoutFd : out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    run.pid = pid;
    return run;
}

}  // namespace boardrun
