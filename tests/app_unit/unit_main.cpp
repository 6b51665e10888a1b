// One bare test board for the whole test binary, made before any test touches the platform.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "test_board.h"

int main(int argc, char** argv) {
    const TestBoard board({.bare = true});
    setenv("BOARD_SIM_ROOT", board.Root().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
