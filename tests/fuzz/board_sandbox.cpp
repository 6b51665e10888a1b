#include "board_sandbox.h"

#include <stdlib.h>

#include <filesystem>

#include "board_setup.h"
#include "scratch.h"

namespace fuzz {

const std::string& Board() {
    static const std::string root = [] {
        std::string dir = (Scratch() / "board").string();
        std::filesystem::create_directories(dir);
        setenv("BOARD_SIM_ROOT", dir.c_str(), 1);
        sim::PrepareBoard(dir, "");
        return dir;
    }();
    return root;
}

void WriteBoardFile(const char* path, const uint8_t* data, size_t size) {
    WriteFile(Board() + path, data, size);
}

}  // namespace fuzz
