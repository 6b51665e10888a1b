// Program and Verify of 87552 instructions (size index 6, three table pages) with
// mcu16_icsp24_cfgreg on the simulated board, the PC on the USB link. For each: the wall time,
// the board time on the program's virtual clock up to its last PGC edge, and what that time has
// to hold at the least: the wire's floor (the PGC clocks the streams need, each edge one
// read-modify-write of two register accesses), the chip's busy time that no poll can shorten, and
// apart from them the program's fixed waits (the entry and supply delays of each connection, and
// 5 ms before every poll read of the third page's rows).
// Exit status 1 when a run fails, takes 30 s of wall time or more, or needs more than 1.5 times
// its floor plus the fixed waits.
#include <cstdio>

#include "icsp_board.h"
#include "measured_run.h"
#include "sim.h"

namespace {

using namespace sim::icsp16;

constexpr uint32_t kInstructions = 87552;
constexpr uint32_t kRows = kInstructions / 64;
constexpr uint32_t kThirdPageRows = (0x557FF + 1 - 0x40000) / 256;
constexpr uint32_t kConfigRegisters = 12;
constexpr uint64_t kClocksPerCommand = 28;  // 4-bit command and 24 bits (or 8 idle and 16 data)
constexpr uint64_t kEntryClocks = 32 + 5;
constexpr uint64_t kPollSix = 3;  // MOV NVMCON, W0; MOV W0, VISI; NOP before each poll read
constexpr double kEdgeNs = 2 * sim::kAccessNs;
constexpr double kMs = 1e6;
// Each connection: supplies on 20 ms, MCLR high 20 ms and low 2 ms around the key, 5 ms to MCLR
// high and 26 ms after it; all but the last one also end with the 20 ms of the power-off.
constexpr double kConnectionWaitMs = 20 + 20 + 2 + 5 + 26;
constexpr double kPowerOffMs = 20;

struct Need {
    uint64_t regouts;   // REGOUT commands the operation needs (one per poll at the least)
    double busyMs;      // the chip's busy time no poll overlaps with a fixed wait
    double pollWaitMs;  // fixed waits before poll reads
    int connections;
};

bool Measure(const IcspBoard& board, const char* name, int op, const ParamBlock& p,
             const Bytes& image, const Need& need, double* wallOut) {
    const auto run = Measured(board, name, op, p, image);
    if (!run.ok) return false;
    const double wall = run.wallS;
    const Icsp16Stats& before = run.before;
    const Icsp16Stats& after = run.after;
    // Poll reads beyond the one each operation needs come with their three SIX.
    const uint64_t regouts = after.regout - before.regout;
    const uint64_t extraPolls = regouts - need.regouts;
    const uint64_t six = after.six - before.six - kPollSix * extraPolls;
    const uint64_t clocks =
        kClocksPerCommand * (six + need.regouts) + kEntryClocks * (after.entries - before.entries);
    const double floorS = clocks * 2 * kEdgeNs / 1e9;
    const double busyS = need.busyMs * kMs / 1e9;
    const double waitsS = (need.connections * kConnectionWaitMs +
                           (need.connections - 1) * kPowerOffMs + need.pollWaitMs) *
                          kMs / 1e9;
    const double boardS = after.lastEdgeNs / 1e9;
    const double ratio = boardS / (floorS + busyS + waitsS);
    std::printf(
        "%-8s wall %6.2f s | board %7.3f s | floor %7.3f s (%llu clocks, %llu extra polls) + "
        "busy %6.3f s + fixed waits %6.3f s | %.2fx\n",
        name, wall, boardS, floorS, static_cast<unsigned long long>(clocks),
        static_cast<unsigned long long>(extraPolls), busyS, waitsS, ratio);
    *wallOut = wall;
    return ratio <= 1.5;
}

}  // namespace

int main() {
    IcspBoard board(Cfgreg(), "a-87552");
    const Preset& chip = board.Chip();
    const ParamBlock p = IcspParam(chip.deviceId, {1, 0, 6, 0});
    const Bytes image = InstructionImage(kInstructions, 1);
    std::printf("%u instructions on %.*s, PGC at most %.2f MHz (one edge = %.0f ns)\n",
                kInstructions, static_cast<int>(chip.name.size()), chip.name.data(),
                1e3 / (2 * kEdgeNs), kEdgeNs);
    const double rowMs = chip.busy.row / kMs, configMs = chip.busy.configRegister / kMs;
    // Program: a poll read per row and per register; the third page's rows are waited for by
    // the 5 ms before their poll read, longer than the row takes.
    const Need program{.regouts = kRows + kConfigRegisters,
                       .busyMs = (kRows - kThirdPageRows) * rowMs + kConfigRegisters * configMs,
                       .pollWaitMs = kThirdPageRows * 5.0,
                       .connections = 2};
    // Verify: six REGOUTs per group of four instructions.
    const Need verify{
        .regouts = kInstructions / 4 * 6, .busyMs = 0, .pollWaitMs = 0, .connections = 1};
    double programWall = 0, verifyWall = 0;
    const bool programOk = Measure(board, "Program", kOpProgram, p, image, program, &programWall);
    const bool verifyOk = Measure(board, "Verify", kOpVerify, p, image, verify, &verifyWall);
    if (!programOk || !verifyOk) {
        std::printf("a run failed or needed more than 1.5 times its floor and waits\n");
        return 1;
    }
    if (programWall >= 30.0 || verifyWall >= 30.0) {
        std::printf("a run took 30 s of wall time or more\n");
        return 1;
    }
    return 0;
}
