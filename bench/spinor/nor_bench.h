// What the SPI NOR benchmarks share: an image that does not compress and the report against
// the chip's floor.
#pragma once

#include <string>

#include "program_run.h"
#include "test_board.h"

constexpr double kNorSpiHz = 25e6 / (25000000 / 12000000);  // SpeedClass 0 asks for 12 MHz

// Bytes of a xorshift sequence.
Bytes NoiseImage(size_t n);

// The floor of a run: the SPI bits at the clock, the pages' program time and the erase time.
struct NorFloor {
    double bits;  // clocked on the wire (written and read)
    double pages;
    double pageSeconds;
    double eraseSeconds;
    double Seconds() const { return bits / kNorSpiHz + pages * pageSeconds + eraseSeconds; }
};
// Prints the run's numbers; true when the run held (ok) within the limits: the simulated time
// at most limitRatio times the floor and the wall time below wallLimit seconds.
bool Report(const std::string& title, bool ok, double wall, double simulated, const NorFloor& f,
            double limitRatio, double wallLimit);
