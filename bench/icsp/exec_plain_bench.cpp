// Program and Verify with the two programs of the executive family on the simulated board, the
// PC on the USB link: mcu16_icsp24_exec over its whole image (0x2B000 bytes) with SpeedClass 0
// (no hold on the clock), mcu16_icsp24_plain at size 6 (88064 instructions) with SpeedClass 0 (a
// 1 us half period). For each: the wall time, the board time on the program's virtual clock up to
// its last PGC edge, and what that time has to hold at the least, shown apart: the clocks at the
// half period (each edge one read-modify-write; REGOUT's data bits and the executive's words at
// full speed), the chip's busy time that no poll overlaps with a fixed wait, and the program's
// fixed waits (entry and supply delays, the waits around each executive command and data word,
// plain's 5 ms before every poll read).
// Exit status 1 when a run fails, takes 60 s of wall time or more, or needs more than 1.5 times
// its floor, busy time and fixed waits.
#include <cstdio>

#include "framework/pins.h"
#include "icsp_board.h"
#include "measured_run.h"
#include "sim.h"

namespace {

using namespace sim::icsp16;

constexpr double kEdgeNs = 2 * sim::kAccessNs;  // one read-modify-write of GPGDAT

double Us(int n) {
    return DelayUnits(n) * sim::kUnitNs / 1e3;
}
double Ms(int n) {
    return n * Us(1000) / 1e3;
}

struct Need {
    double halfBitUs;          // the sending clocks' half period
    uint64_t fullSpeedClocks;  // clocks at full speed: REGOUT's data bits, executive words
    double busyMs;
    double waitsMs;
};

bool Measure(const IcspBoard& board, const char* name, int op, const ParamBlock& p,
             const Bytes& image, const Need& need) {
    const auto run = Measured(board, name, op, p, image);
    if (!run.ok) return false;
    const double wall = run.wallS;
    const Icsp16Stats& before = run.before;
    const Icsp16Stats& after = run.after;
    const uint64_t clocks = after.clocks - before.clocks;
    const uint64_t timed = clocks - need.fullSpeedClocks;
    const double floorS =
        (need.fullSpeedClocks * 2 * kEdgeNs + timed * 2 * (kEdgeNs + need.halfBitUs * 1e3)) / 1e9;
    const double busyS = need.busyMs / 1e3, waitsS = need.waitsMs / 1e3;
    const double boardS = after.lastEdgeNs / 1e9;
    const double ratio = boardS / (floorS + busyS + waitsS);
    std::printf(
        "%-14s wall %6.2f s | board %8.3f s | floor %7.3f s (%llu clocks) + busy %6.3f s + fixed "
        "waits %8.3f s | %.2fx\n",
        name, wall, boardS, floorS, static_cast<unsigned long long>(clocks), busyS, waitsS, ratio);
    if (wall >= 60.0) std::printf("%s took 60 s of wall time or more\n", name);
    std::fflush(stdout);  // before the next run forks
    return ratio <= 1.5 && wall < 60.0;
}

// The executive image as the program carries it (every word erased-free), for the chip.
Bytes SomeExecutive() {
    return WithoutPads(InstructionImage(2048, 7));
}

Bytes ImageWithReadableCode(uint32_t instructions, size_t protectionWord) {
    Bytes image = InstructionImage(instructions, 1);
    image[protectionWord] = 0xFF;
    image[protectionWord + 1] = 0xFF;
    image[protectionWord + 2] = 0xFF;
    return image;
}

bool BenchExec() {
    constexpr int kRows = 0x2B000 / 256;
    IcspBoard board(Exec(), "c-44032");
    board.SetExecutive(SomeExecutive());
    ParamBlock p = IcspParam(board.Chip().deviceId, {0, 0, 5, 0});
    p.SpeedClass = 0;
    const Bytes image = ImageWithReadableCode(44032, 0x2AFF4);
    // Each connection: supplies 20 ms, the pulsed entry 10 + 0.2 + 10 + 5 + 60 ms.
    const double entryMs = Ms(20) + Ms(10) + Us(200) / 1e3 + Ms(10) + Ms(5) + Ms(60);
    const double readyMs = (Us(20) + Us(23)) / 1e3;
    const Need program{.halfBitUs = 0,
                       .fullSpeedClocks = 0,
                       .busyMs = kRows * board.Chip().executiveTimes.row / 1e6,
                       .waitsMs = entryMs + kRows * (readyMs + Us(8) / 1e3 + Ms(1))};
    // Verify: six read commands, each two waits for PGD low and 10 us between its two first
    // words; 10 us before each data word.
    constexpr uint64_t kDataWords = 5 * 0x2000 * 3 / 2 + 0x3000 * 3 / 2;
    const Need verify{
        .halfBitUs = 0,
        .fullSpeedClocks = 0,
        .busyMs = 6 * board.Chip().executiveTimes.read / 1e6,
        .waitsMs = entryMs + 6 * (2 * readyMs + Us(10) / 1e3) + kDataWords * Us(10) / 1e3};
    const bool a = Measure(board, "exec Program", kOpProgram, p, image, program);
    const bool b = Measure(board, "exec Verify", kOpVerify, p, image, verify);
    return a && b;
}

bool BenchPlain() {
    constexpr uint32_t kInstructions = 88064;
    IcspBoard board(Plain(), "c-88064");
    ParamBlock p = IcspParam(board.Chip().deviceId, {0, 0, 6, 0});
    p.SpeedClass = 0;
    const Bytes image = ImageWithReadableCode(kInstructions, 4 * kInstructions - 12);
    // The connection: supplies 20 ms, MCLR 20 ms high and 2 ms low, 5 ms, 26 ms to the first
    // clock.
    const double entryMs = Ms(20) + Ms(20) + Ms(2) + Ms(5) + Ms(26);
    // Program: one poll read per pair, 5 ms before it (longer than the pair takes); Verify: six
    // REGOUTs per group of four instructions.
    const Need program{.halfBitUs = Us(1),
                       .fullSpeedClocks = 16ull * (kInstructions / 2),
                       .busyMs = 0,
                       .waitsMs = entryMs + kInstructions / 2 * Ms(5)};
    const Need verify{.halfBitUs = Us(1),
                      .fullSpeedClocks = 16ull * (kInstructions / 4 * 6 + 10),
                      .busyMs = 0,
                      .waitsMs = entryMs};
    const bool a = Measure(board, "plain Program", kOpProgram, p, image, program);
    const bool b = Measure(board, "plain Verify", kOpVerify, p, image, verify);
    return a && b;
}

}  // namespace

int main() {
    std::printf("one PGC edge = %.0f ns, DelayUs(1) = %.0f ns\n", kEdgeNs, Us(1) * 1e3);
    std::fflush(stdout);
    const bool exec = BenchExec();
    const bool plain = BenchPlain();
    if (!exec || !plain) {
        std::printf("a run failed, took too long or needed more than 1.5 times its floor\n");
        return 1;
    }
    return 0;
}
