// One sandbox board for the whole test binary, made before any test touches the platform.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "board_setup.h"

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "app-unit-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    setenv("BOARD_SIM_ROOT", root.c_str(), 1);
    sim::PrepareBoard(root, "");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return result;
}
