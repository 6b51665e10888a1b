// The simulated board the board-side fuzz targets run on: one sandbox per process, made on
// first use (before any board code touches the platform) and removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The sandbox root; the board's "/x" is Board() + "/x".
const std::string& Board();
// Replaces the board file at path (a board path such as "/proc/cmdline") with the input.
void WriteBoardFile(const char* path, const uint8_t* data, size_t size);

}  // namespace fuzz
