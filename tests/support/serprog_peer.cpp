#include "serprog_peer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

SerprogServer::SerprogServer(const std::string& server, const std::string& model,
                             const std::string& preset, const std::filesystem::path& array,
                             const std::string& address)
    : array_(array), address_(address) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(server.c_str(), server.c_str(), "--model", model.c_str(), "--preset", preset.c_str(),
              "--array", array_.c_str(), "--address", address.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    if (fscanf(f, "port %d", &port_) != 1) port_ = -1;
    fclose(f);
}

SerprogServer::~SerprogServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

ToolRun Flashrom(const SerprogServer& server, const std::string& args) {
    const std::string cmd =
        "PATH=$PATH:/usr/sbin:/sbin flashrom -p serprog:ip=" + server.address() + ":" +
        std::to_string(server.port()) + " " + args + " 2>&1";
    ToolRun run{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) run.output.append(buf, n);
    const int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}
