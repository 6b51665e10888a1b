#include "scratch.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzz {
namespace {

std::filesystem::path MakeScratch() {
    std::string dir = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
    return dir;
}

}  // namespace

const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = MakeScratch();
    static const bool removed_at_exit = [] {
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(dir, ec);
               }) == 0;
    }();
    (void)removed_at_exit;
    return dir;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void FillFile(const std::filesystem::path& path, size_t size, uint8_t fill) {
    const std::vector<uint8_t> bytes(size, fill);
    WriteFile(path, bytes.data(), bytes.size());
}

std::u16string Wide(const std::filesystem::path& path) {
    const std::string narrow = path.string();
    return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace fuzz
