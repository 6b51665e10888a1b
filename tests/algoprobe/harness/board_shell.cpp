// Runs each argument as one of the board's shell commands in the sandbox of BOARD_SIM_ROOT
// (the tests' way to make device nodes as the control program does at start-up).
#include <cstdio>

#include "platform.h"

int main(int argc, char** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        if (plat::System(argv[i]) != 0) {
            std::fprintf(stderr, "board_shell: failed: %s\n", argv[i]);
            failed = 1;
        }
    }
    return failed;
}
