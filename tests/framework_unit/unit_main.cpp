// The sim backend finds its sandbox in BOARD_SIM_ROOT: give this test process a fresh bare test
// board before any framework call (death-test children inherit it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "test_board.h"

int main(int argc, char** argv) {
    // Death-test children re-run this main with the variable set: only the parent makes (and
    // at the end removes) the board.
    std::unique_ptr<TestBoard> board;
    if (!std::getenv("BOARD_SIM_ROOT")) {
        board = std::make_unique<TestBoard>(BoardSetup{.bare = true});
        setenv("BOARD_SIM_ROOT", board->Root().c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
