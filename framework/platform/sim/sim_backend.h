// What the simulated backend's files share among themselves.
#pragma once

#include <cstdint>
#include <string>

namespace plat::simbackend {

// The host path of a board path, or "" with errno set to EACCES when there is none (no path,
// or one that would leave the sandbox).
std::string SandboxPath(const char* boardPath);
// Whether fd is an open "/dev/mem" descriptor of this process.
bool IsMemFd(int fd);
// Closes the network end of a raw socket (before the socket itself is closed).
void CloseRawPeer(int fd);

}  // namespace plat::simbackend

namespace sim {
// Pauses for ns of simulated time times the board's "time.scale" (0: not at all). Returns the
// simulated time left when a signal handler ended the pause early, else 0.
uint64_t RealPause(uint64_t ns);
}  // namespace sim
