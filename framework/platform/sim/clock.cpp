// The virtual clock of this process and the busy waits and sleeps that use it.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform.h"
#include "sim.h"
#include "sim_backend.h"

namespace plat::simwin {
uint64_t virtualNs = 0;
}

namespace sim {
static_assert(kAccessNs == plat::simwin::kAccessCostNs);

namespace {
uint64_t busyUnits = 0;
uint64_t spinSteps = 0;

// Read at every pause (pauses are rare, and tests change the board description).
double TimeScale() {
    std::string v = BoardParam("time.scale", "0");
    char* end = nullptr;
    double s = strtod(v.c_str(), &end);
    return (end && *end == '\0' && s >= 0) ? s : 0.0;
}

}  // namespace

uint64_t RealPause(uint64_t ns) {
    double scale = TimeScale();
    double scaled = static_cast<double>(ns) * scale;
    if (scaled < 1.0) return 0;
    timespec ts{static_cast<time_t>(scaled / 1e9), static_cast<long>(std::fmod(scaled, 1e9))};
    if (nanosleep(&ts, &ts) == 0) return 0;
    double left = (static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec)) / scale;
    return std::max<uint64_t>(1, static_cast<uint64_t>(left));
}

uint64_t NowNs() {
    return plat::simwin::virtualNs;
}
void AdvanceNs(uint64_t ns) {
    plat::simwin::virtualNs += ns;
}
uint64_t BusyUnitCount() {
    return busyUnits;
}
uint64_t SpinStepCount() {
    return spinSteps;
}

}  // namespace sim

namespace plat {

void BusyUnits(long units) {
    if (units <= 0) return;
    sim::busyUnits += static_cast<uint64_t>(units);
    simwin::virtualNs += static_cast<uint64_t>(units) * sim::kUnitNs;
}

void SpinSteps(long steps) {
    if (steps <= 0) return;
    sim::spinSteps += static_cast<uint64_t>(steps);
    simwin::virtualNs += static_cast<uint64_t>(steps) * sim::kStepNs;
}

uint64_t MonotonicUs() {
    return simwin::virtualNs / 1000;
}

unsigned Sleep(unsigned seconds) {
    uint64_t ns = static_cast<uint64_t>(seconds) * 1000000000ull;
    sim::AdvanceNs(ns);
    // A signal handler ends the pause early, as it ends sleep(): the seconds left, rounded up.
    uint64_t left = sim::RealPause(ns);
    return static_cast<unsigned>((left + 999999999u) / 1000000000u);
}

int Usleep(useconds_t microseconds) {
    uint64_t ns = static_cast<uint64_t>(microseconds) * 1000ull;
    sim::AdvanceNs(ns);
    if (sim::RealPause(ns) == 0) return 0;
    errno = EINTR;
    return -1;
}

}  // namespace plat
