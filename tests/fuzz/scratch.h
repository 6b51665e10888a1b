// What the fuzz targets share: a scratch directory of their own for the files each input
// becomes, removed when the process ends. It is also the working directory, where HostKit
// names its buffer files "%dTMP%d" and writes its "dlllog.txt" (so a fuzz run takes absolute
// corpus paths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// The process's scratch directory, made and entered on first use.
const std::filesystem::path& Scratch();
// Replaces path's content with size bytes of data.
void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
// A file of size bytes of fill.
void FillFile(const std::filesystem::path& path, size_t size, uint8_t fill);
// The UTF-16 form of a path of ASCII characters, as the DLL's callers pass it.
std::u16string Wide(const std::filesystem::path& path);

}  // namespace fuzz
