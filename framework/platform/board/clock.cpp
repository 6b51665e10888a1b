// Real board: the calibrated busy loops and the system's sleeps.
#include <time.h>
#include <unistd.h>

#include "platform.h"

namespace plat {

// One unit: a counter in memory counted from 0 while it is at most 10 (11 steps), which the
// compiler cannot drop; the delay formulas were tuned against exactly this loop.
void BusyUnits(long units) {
    for (long u = 0; u < units; ++u) {
        volatile int counter = 0;
        while (counter <= 10) counter = counter + 1;
    }
}

void SpinSteps(long steps) {
    volatile long step = 0;
    while (step < steps) step = step + 1;
}

uint64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

unsigned Sleep(unsigned seconds) {
    return sleep(seconds);
}
int Usleep(useconds_t microseconds) {
    return usleep(microseconds);
}

}  // namespace plat
