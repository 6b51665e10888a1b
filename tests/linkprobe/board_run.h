// A fresh sandbox per test and board programs run in it as real processes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_setup.h"
#include "framework/params.h"

namespace boardrun {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Sandbox {
  public:
    explicit Sandbox(const std::string& description = "") {
        char dir[] = "/tmp/boardrun.XXXXXX";
        root_ = mkdtemp(dir);
        sim::PrepareBoard(root_, description);
    }
    ~Sandbox() {
        if (!std::getenv("KEEP_SANDBOX")) std::filesystem::remove_all(root_);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& boardPath) const { return root_ + boardPath; }
    std::string Read(const std::string& boardPath) const { return ReadFile(Path(boardPath)); }
    void Write(const std::string& boardPath, const std::string& bytes) const {
        WriteFile(Path(boardPath), bytes);
    }
    // The board as the control program's start-up leaves it: nodes made, ports set up.
    void Boot() const;
    // "/tmp/par" with the working values the probe programs read.
    void WriteParams(int vpp, int vcc, int vcc2, int32_t word0 = 0) const {
        ParamBlock p{};
        std::strcpy(p.DeviceName, "PROBE");
        p.VppLevel = static_cast<uint8_t>(vpp);
        p.VccLevel = static_cast<uint8_t>(vcc);
        p.Vcc2Level = static_cast<uint8_t>(vcc2);
        p.ParamWords[0] = word0;
        Write("/tmp/par", std::string(reinterpret_cast<const char*>(&p), sizeof p));
        Write("/tmp/failinfo", "");
    }

  private:
    std::string root_;
};

struct Run {
    pid_t pid = -1;
    std::string outPath;
    int status = -1;

    // The exit status (or 128 + signal), waiting at most timeoutMs.
    int Wait(int timeoutMs = 20000) {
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
    std::string Output() const { return ReadFile(outPath); }
};

// Starts program with argv in the sandbox; its standard output and error go to a file, or
// standard output to stdoutFd when that is given.
inline Run Start(const Sandbox& box, const std::string& program, std::vector<std::string> args,
                 int stdoutFd = -1) {
    static int counter = 0;
    Run run;
    run.outPath = box.Root() + "/.board/run" + std::to_string(++counter) + ".out";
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

inline void Sandbox::Boot() const {
    Run boot = Start(*this, BOARD_INIT, {"board_init"});
    if (boot.Wait() != 0) std::abort();
}

}  // namespace boardrun
