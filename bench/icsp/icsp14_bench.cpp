// Program (word mode) and Verify of 8192 words with mcu8_icsp14 on the simulated board, the PC on
// the USB link, SpeedClass 0 (a 1 us half period). For each: the wall time, the board time on the
// program's virtual clock up to its last clock edge, and what that time has to hold at the least,
// shown apart: the clocks at the half period (each edge one read-modify-write), and the program's
// fixed waits (the supplies' delays of each power-on and power-off, 1 us after each command, 3 ms
// after each Begin Programming of a word or EEPROM byte, 8 ms after each of a configuration-area
// word; the chip's programming times lie inside them).
// Exit status 1 when a run fails, takes 60 s of wall time or more, or needs more than 1.5 times
// its floor and fixed waits.
#include <algorithm>
#include <cstdio>

#include "framework/pins.h"
#include "icsp8_board.h"
#include "measured_run.h"
#include "sim.h"

namespace {

constexpr double kEdgeNs = 2 * sim::kAccessNs;
constexpr uint32_t kWords = 8192;

double Ms(int n) {
    return n * DelayUnits(1000) * sim::kUnitNs / 1e6;
}

bool Measure(const Icsp8Board& board, const char* name, int op, const ParamBlock& p,
             const Bytes& buffer, double waitsMs) {
    const auto run = Measured(board, name, op, p, buffer);
    if (!run.ok) return false;
    const double wall = run.wallS;
    const sim::icsp8::Icsp8Stats& before = run.before;
    const sim::icsp8::Icsp8Stats& after = run.after;
    const uint64_t clocks = after.clocks - before.clocks;
    const uint64_t commands = after.commands - before.commands;
    const double halfNs = DelayUnits(1) * static_cast<double>(sim::kUnitNs);
    const double floorS = clocks * 2 * (kEdgeNs + halfNs) / 1e9;
    const double waitsS = (waitsMs + commands * halfNs / 1e6) / 1e3;
    const double boardS = after.lastEdgeNs / 1e9;
    const double ratio = boardS / (floorS + waitsS);
    std::printf(
        "%-8s wall %6.2f s | board %7.3f s | floor %7.3f s (%llu clocks) + fixed waits "
        "%7.3f s | %.2fx\n",
        name, wall, boardS, floorS, static_cast<unsigned long long>(clocks), waitsS, ratio);
    std::fflush(stdout);  // before the next run forks
    return ratio <= 1.5 && wall < 60.0;
}

}  // namespace

int main() {
    Icsp8Board board(Icsp14(), "m14-8k");
    ParamBlock p = Icsp8Param(kWords / 256 - 1, 0);
    std::fill(std::begin(p.ConfigBlock), std::end(p.ConfigBlock), 0xFF);  // nothing protected
    const Bytes buffer = Icsp14Buffer(RandomWords(kWords, 14, 1), std::vector<uint8_t>(256, 0x5A));
    // A power-on: 5 ms VCC to VPP, 20 ms after; a power-off 20 ms. Program: its own power-on,
    // the configuration area's power-off and power-on, 3 ms a word and EEPROM byte, 8 ms a
    // configuration-area word.
    const double powerOn = Ms(5) + Ms(20), powerOff = Ms(20);
    const double program = 2 * powerOn + powerOff + (kWords + 256) * Ms(3) + 6 * Ms(8);
    const bool a = Measure(board, "Program", kOpProgram, p, buffer, program);
    const bool b = Measure(board, "Verify", kOpVerify, p, buffer, powerOn);
    if (!a || !b) {
        std::printf("a run failed, took 60 s or more, or needed more than 1.5 times its floor\n");
        return 1;
    }
    return 0;
}
