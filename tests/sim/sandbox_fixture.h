// A fresh sandbox directory per test process, with BOARD_SIM_ROOT pointing at it. The sim
// backend reads the root once per process, so tests that need another board fork.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace simtest {

// The process's sandbox: made once, under the build's temporary directory.
inline const std::string& SandboxRoot() {
    static const std::string root = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "simtest-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        setenv("BOARD_SIM_ROOT", tmpl.c_str(), 1);
        std::filesystem::create_directories(tmpl + "/.board");
        atexit([] {  // children leave with _exit, so only the test process cleans up
            std::error_code ec;
            std::filesystem::remove_all(getenv("BOARD_SIM_ROOT"), ec);
        });
        return tmpl;
    }();
    return root;
}

inline void WriteFile(const std::string& hostPath, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
    std::ofstream(hostPath) << text;
}

inline std::string ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs body in a child process and returns its exit status (-1 when it did not exit).
inline int InChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace simtest
