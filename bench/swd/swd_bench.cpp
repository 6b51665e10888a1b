// Program and Verify of 1 MiB with the dual-bank Cortex-M program on the simulated board, the PC
// on the USB link. For each: the wall time, the board time on the program's virtual clock (up
// to its last SWD clock), the SWD clocks the engine counted against those the operation's
// sequence must clock, the wire's floor (those clocks at the engine's fastest rate: one pulse
// is two bus writes) and, for Program, the flash's own word-programming time.
// Exit status 1 when a run fails or Program takes 10 s of wall time or more.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "chip_presets.h"
#include "sim.h"
#include "swd_board.h"

namespace {

constexpr int64_t kBytes = 1 << 20;
constexpr uint64_t kWords = kBytes / 4;
constexpr uint64_t kTransferClocks = 46;  // request 8, turnaround, ack 3, turnaround, data 33
constexpr uint64_t kLineStart = 4 * 128 + 16;
// The connect: five DP transfers, SELECT, two AP IDR reads, SELECT back, then four
// SwdMemWrite32 (3 AP writes each) and one SwdMemRead32 (4 transfers).
constexpr uint64_t kConnectClocks = (5 + 1 + 2 + 1 + 4 * 3 + 4) * kTransferClocks;
constexpr double kPulseNs = 2 * sim::kAccessNs;

struct Stats {
    uint64_t edges;
    uint64_t lastEdgeNs;
};

Stats ReadStats(const SwdBoard& board) {
    const Bytes s = board.Box().Read("/.board/swd_engine.stats");
    Stats st{};
    if (s.size() >= 24) {
        std::memcpy(&st.edges, s.data(), 8);
        std::memcpy(&st.lastEdgeNs, s.data() + 16, 8);
    }
    return st;
}

bool Measure(const SwdBoard& board, const char* name, int op, uint64_t sequenceClocks,
             double flashSeconds, double* wallOut) {
    const Stats before = ReadStats(board);
    const auto t0 = std::chrono::steady_clock::now();
    const ProbeResult r = board.Run(std::to_string(op));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Stats after = ReadStats(board);
    if (r.status != 5) {
        std::printf("%s failed: status %d, %s\n", name, r.status, board.FailInfo().c_str());
        return false;
    }
    const uint64_t clocks = after.edges - before.edges;
    std::printf(
        "%-8s wall %6.2f s | board %6.3f s | clocks %9llu (sequence %9llu) | wire floor "
        "%6.3f s",
        name, wall, after.lastEdgeNs / 1e9, static_cast<unsigned long long>(clocks),
        static_cast<unsigned long long>(sequenceClocks), sequenceClocks * kPulseNs / 1e9);
    if (flashSeconds > 0) std::printf(" | flash programming %6.3f s", flashSeconds);
    std::printf("\n");
    *wallOut = wall;
    return true;
}

}  // namespace

int main() {
    SwdBoard board(DualBank());
    board.Box().WriteParam(SwdParam(0, kBytes));
    const auto chip = sim::swd::kChipPresets[0];
    // Program: connect, unlock (2 writes) and CR (3 AP writes each), then TAR and DRW per word,
    // 8 idle clocks. Verify: connect, per 1 KiB (the auto-increment the MEM-AP is sure to
    // carry) CSW, TAR and the priming read, then one posted read per word.
    const uint64_t programClocks =
        kLineStart + kConnectClocks + 3 * 3 * kTransferClocks + kWords * 2 * kTransferClocks + 8;
    const uint64_t verifyClocks = kLineStart + kConnectClocks +
                                  (kBytes / 1024) * 3 * kTransferClocks + kWords * kTransferClocks;
    std::printf(
        "1 MiB on %.*s, engine clock at most %.1f MHz (one pulse = two bus writes of "
        "%llu ns)\n",
        static_cast<int>(chip.name.size()), chip.name.data(), 1e3 / kPulseNs,
        static_cast<unsigned long long>(sim::kAccessNs));
    double programWall = 0, verifyWall = 0;
    const bool ok = Measure(board, "Program", kOpProgram, programClocks,
                            kWords * chip.flash.wordProgramNs / 1e9, &programWall) &&
                    Measure(board, "Verify", kOpVerify, verifyClocks, 0, &verifyWall);
    if (!ok) return 1;
    if (programWall >= 10.0) {
        std::printf("Program of 1 MiB took %.2f s of wall time (limit 10 s)\n", programWall);
        return 1;
    }
    return 0;
}
