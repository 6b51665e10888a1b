// The sim backend finds its sandbox in BOARD_SIM_ROOT: give this test process a fresh one
// before any framework call (death-test children inherit it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string made;
    if (!std::getenv("BOARD_SIM_ROOT")) {
        char root[] = "/tmp/framework_unit.XXXXXX";
        if (!mkdtemp(root)) return 2;
        made = root;
        setenv("BOARD_SIM_ROOT", root, 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int result = RUN_ALL_TESTS();
    // Death-test children re-run this main with the variable set, so only the parent cleans up.
    if (!made.empty()) std::filesystem::remove_all(made);
    return result;
}
