// SetFreq on the board: each argument is one request in units of 100 kHz, made in order;
// prints "SetFreq(F) = RESULT" for each. "--init" sets the ports as the control program's
// start-up leaves them (run on its own first, as the board runs it before any algorithm).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/framework.h"

int main(int argc, char** argv) {
    if (MapHwRegs() != 1) return 2;
    if (argc == 2 && std::strcmp(argv[1], "--init") == 0) {
        InitGpio();
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const int f = std::atoi(argv[i]);
        const int result = SetFreq(f);
        std::printf("SetFreq(%d) = %d\n", f, result);
    }
    return 0;
}
