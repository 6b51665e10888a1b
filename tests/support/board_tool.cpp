#include "board_tool.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void RunBoardTool(const std::string& root, std::vector<std::string> argv,
                  const std::string& failure, bool quiet) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", root.c_str(), 1);
        if (quiet && !std::freopen("/dev/null", "w", stdout)) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sandbox %s: %s\n", root.c_str(), failure.c_str());
        std::exit(2);
    }
}
