// main of the in-process tests: a fresh bare test board for this process before any board
// call (the sim backend takes BOARD_SIM_ROOT once per process), and its root for the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "sandbox_root.h"
#include "test_board.h"

std::string Root() {
    return std::getenv("BOARD_SIM_ROOT");
}

int main(int argc, char** argv) {
    // Death-test children run this main again: they keep their parent's sandbox.
    std::unique_ptr<TestBoard> board;
    if (!std::getenv("BOARD_SIM_ROOT")) {
        board = std::make_unique<TestBoard>(BoardSetup{.bare = true});
        setenv("BOARD_SIM_ROOT", board->Root().c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
