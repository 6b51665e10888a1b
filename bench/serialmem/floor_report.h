// One benchmark run of a program on the simulated board against its floor: the wall time, and
// the simulated time against the time the wire and the chip need at least, in one line.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

struct FloorRun {
    bool ok;           // the run ended well and the chip holds what it should
    double simulated;  // seconds of the board's clock
    double floor;      // seconds
};

// Runs body and prints its line; false when it failed, its simulated time exceeds 1.5 x the
// floor, or it took 20 s of wall time or more.
inline bool ReportFloor(const char* name, const std::function<FloorRun()>& body) {
    const auto t0 = std::chrono::steady_clock::now();
    const FloorRun run = body();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-34s %s | wall %6.2f s | simulated %7.3f s | floor %7.3f s | ratio %.2f\n", name,
                run.ok ? "ok    " : "FAILED", wall, run.simulated, run.floor,
                run.simulated / run.floor);
    return run.ok && run.simulated <= 1.5 * run.floor && wall < 20;
}
