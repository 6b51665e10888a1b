#include "nor_bench.h"

#include <cstdio>

Bytes NoiseImage(size_t n) {
    Bytes image(n);
    uint32_t x = 2463534242u;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return image;
}

bool Report(const std::string& title, bool ok, double wall, double simulated, const NorFloor& f,
            double limitRatio, double wallLimit) {
    const double floor = f.Seconds();
    std::printf("%s: %s\n", title.c_str(), ok ? "chip holds the image, Verify passed" : "FAILED");
    std::printf("  wall time          %8.2f s\n", wall);
    std::printf("  simulated time     %8.2f s\n", simulated);
    std::printf(
        "  chip floor         %8.2f s  (%.0f pages x %.0f us = %.2f s, %.0f Mbit at the clock = "
        "%.2f s, erase %.2f s)\n",
        floor, f.pages, f.pageSeconds * 1e6, f.pages * f.pageSeconds, f.bits / 1e6,
        f.bits / kNorSpiHz, f.eraseSeconds);
    std::printf("  simulated / floor  %8.2f\n", simulated / floor);
    std::fflush(stdout);  // before the next run forks its programs
    return ok && simulated <= limitRatio * floor && wall < wallLimit;
}
