// Board paths on the simulated board: everything lives inside the sandbox.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform.h"
#include "sim.h"
#include "sim_backend.h"

namespace plat {

namespace simbackend {
std::string SandboxPath(const char* boardPath) {
    std::string host = boardPath ? sim::InSandbox(boardPath) : "";
    if (host.empty()) errno = EACCES;
    return host;
}
}  // namespace simbackend

using simbackend::SandboxPath;

std::string HostPath(const char* boardPath) {
    return boardPath ? sim::InSandbox(boardPath) : "";
}

FILE* Fopen(const char* boardPath, const char* mode) {
    std::string host = SandboxPath(boardPath);
    return host.empty() ? nullptr : fopen(host.c_str(), mode);
}

int Stat(const char* boardPath, struct stat* st) {
    std::string host = SandboxPath(boardPath);
    return host.empty() ? -1 : stat(host.c_str(), st);
}

int Unlink(const char* boardPath) {
    std::string host = SandboxPath(boardPath);
    return host.empty() ? -1 : unlink(host.c_str());
}

int Rename(const char* from, const char* to) {
    std::string a = SandboxPath(from), b = SandboxPath(to);
    return (a.empty() || b.empty()) ? -1 : rename(a.c_str(), b.c_str());
}

int Mkdir(const char* boardPath, mode_t mode) {
    std::string host = SandboxPath(boardPath);
    return host.empty() ? -1 : mkdir(host.c_str(), mode);
}

DIR* OpenDir(const char* boardPath) {
    std::string host = SandboxPath(boardPath);
    return host.empty() ? nullptr : opendir(host.c_str());
}

int Truncate(const char* boardPath, off_t length) {
    std::string host = SandboxPath(boardPath);
    return host.empty() ? -1 : truncate(host.c_str(), length);
}

}  // namespace plat
