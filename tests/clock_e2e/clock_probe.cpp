// SetFreq on a test board (its ports set as the control program's start-up leaves them): each
// argument is one request in units of 100 kHz, made in order; prints "SetFreq(F) = RESULT"
// for each.
#include <cstdio>
#include <cstdlib>

#include "framework/framework.h"

int main(int argc, char** argv) {
    if (MapHwRegs() != 1) return 2;
    for (int i = 1; i < argc; ++i) {
        const int f = std::atoi(argv[i]);
        const int result = SetFreq(f);
        std::printf("SetFreq(%d) = %d\n", f, result);
    }
    return 0;
}
