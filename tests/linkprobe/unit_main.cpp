// main of the in-process tests: a fresh prepared sandbox for this process before any board
// call (the sim backend takes BOARD_SIM_ROOT once per process), and its root for the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "board_setup.h"
#include "sandbox_root.h"

std::string Root() {
    return std::getenv("BOARD_SIM_ROOT");
}

int main(int argc, char** argv) {
    // Death-test children run this main again: they keep their parent's sandbox.
    const bool own = std::getenv("BOARD_SIM_ROOT") == nullptr;
    static char root[] = "/tmp/boardunit.XXXXXX";
    if (own) {
        if (!mkdtemp(root)) return 2;
        sim::PrepareBoard(root);
        setenv("BOARD_SIM_ROOT", root, 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int result = RUN_ALL_TESTS();
    if (own && !std::getenv("KEEP_SANDBOX")) std::filesystem::remove_all(root);
    return result;
}
