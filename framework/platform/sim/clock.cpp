// The virtual clock of this process and the busy waits and sleeps that use it.
#include <time.h>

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

double TimeScale() {
    static const double scale = [] {
        std::string v = BoardParam("time.scale", "0");
        char* end = nullptr;
        double s = strtod(v.c_str(), &end);
        return (end && *end == '\0' && s >= 0) ? s : 0.0;
    }();
    return scale;
}

void RealPause(uint64_t ns) {
    double scaled = static_cast<double>(ns) * TimeScale();
    if (scaled < 1.0) return;
    timespec ts{static_cast<time_t>(scaled / 1e9), static_cast<long>(std::fmod(scaled, 1e9))};
    while (nanosleep(&ts, &ts) != 0) {
    }
}
}  // namespace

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

unsigned Sleep(unsigned seconds) {
    uint64_t ns = static_cast<uint64_t>(seconds) * 1000000000ull;
    sim::AdvanceNs(ns);
    sim::RealPause(ns);
    return 0;
}

int Usleep(useconds_t microseconds) {
    uint64_t ns = static_cast<uint64_t>(microseconds) * 1000ull;
    sim::AdvanceNs(ns);
    sim::RealPause(ns);
    return 0;
}

}  // namespace plat
