// Board paths on the simulated board: everything lives inside the sandbox.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform.h"
#include "sandbox.h"
#include "sim.h"
#include "sim_backend.h"

namespace plat {
namespace {

// The host path, or "" with errno set when the board path would leave the sandbox.
std::string Mapped(const char* boardPath) {
    std::string host = boardPath ? sim::InSandbox(boardPath) : "";
    if (host.empty()) errno = EACCES;
    return host;
}

}  // namespace

namespace simbackend {
std::string NormalBoardPath(const char* boardPath) {
    return sim::NormalizeBoardPath(boardPath);
}
}  // namespace simbackend

std::string HostPath(const char* boardPath) {
    return boardPath ? sim::InSandbox(boardPath) : "";
}

FILE* Fopen(const char* boardPath, const char* mode) {
    std::string host = Mapped(boardPath);
    return host.empty() ? nullptr : fopen(host.c_str(), mode);
}

int Stat(const char* boardPath, struct stat* st) {
    std::string host = Mapped(boardPath);
    return host.empty() ? -1 : stat(host.c_str(), st);
}

int Unlink(const char* boardPath) {
    std::string host = Mapped(boardPath);
    return host.empty() ? -1 : unlink(host.c_str());
}

int Rename(const char* from, const char* to) {
    std::string a = Mapped(from), b = Mapped(to);
    return (a.empty() || b.empty()) ? -1 : rename(a.c_str(), b.c_str());
}

int Mkdir(const char* boardPath, mode_t mode) {
    std::string host = Mapped(boardPath);
    return host.empty() ? -1 : mkdir(host.c_str(), mode);
}

int Rmdir(const char* boardPath) {
    std::string host = Mapped(boardPath);
    return host.empty() ? -1 : rmdir(host.c_str());
}

DIR* OpenDir(const char* boardPath) {
    std::string host = Mapped(boardPath);
    return host.empty() ? nullptr : opendir(host.c_str());
}

int Truncate(const char* boardPath, off_t length) {
    std::string host = Mapped(boardPath);
    return host.empty() ? -1 : truncate(host.c_str(), length);
}

}  // namespace plat
