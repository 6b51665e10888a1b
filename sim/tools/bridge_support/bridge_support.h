// What the peer bridges (the servers that present a target model to a host tool) share: the
// chip's memory as a file kept between runs or as fresh memory, whole writes, and the end of
// the bridge on a failed system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bridge {

// perror(what), then exit status 1.
[[noreturn]] void Die(const std::string& what);
// The file at path mapped shared (made or resized to bytes), or fresh zeroed memory when path
// is empty.
std::span<uint8_t> MapStore(const std::string& path, size_t bytes);
// The whole data to fd; false when a write fails.
bool WriteAll(int fd, const std::string& data);

}  // namespace bridge
