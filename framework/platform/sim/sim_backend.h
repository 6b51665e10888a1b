// What the simulated backend's files share among themselves.
#pragma once

#include <string>

namespace plat::simbackend {

// The board path with "." and ".." resolved ("" when it would leave "/").
std::string NormalBoardPath(const char* boardPath);
// Whether fd is an open "/dev/mem" descriptor of this process.
bool IsMemFd(int fd);

}  // namespace plat::simbackend
