// Program and Verify of the largest SWIM preset with mcu8_swim, the PC on the USB link. For
// each: the wall time, the board time (the virtual time of the last SWIM bit), and the floor:
// every bit the engine and the target sent at 2.75 us, plus Program's fixed 4 ms per block.
// Exit status 1 when a run fails, the board time exceeds 1.5 x the floor, or a run takes 30 s
// of wall time or more.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "swim_job.h"

namespace {

struct Stats {
    uint64_t hostBits, targetBits, lastBitNs;
};

Stats Read(const SwimJob& job) {
    const Bytes s = job.board.Read("/.board/swim_engine.stats");
    Stats st{};
    if (s.size() >= sizeof st) std::memcpy(&st, s.data(), sizeof st);
    return st;
}

bool Measure(SwimJob& job, const char* name, int op, double fixedSeconds) {
    const Stats before = Read(job);
    const auto t0 = std::chrono::steady_clock::now();
    const ProgramResult r = job.Run(op);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Stats after = Read(job);
    if (r.status != 5) {
        std::printf("%s failed: %s\n", name, job.board.FailInfo().c_str());
        return false;
    }
    const uint64_t bits = after.hostBits + after.targetBits - before.hostBits - before.targetBits;
    const double floor = bits * 2.75e-6 + fixedSeconds;
    const double board = after.lastBitNs / 1e9;
    std::printf("%-8s wall %6.2f s | board %7.3f s | bits %9llu | floor %7.3f s | ratio %.2f\n",
                name, wall, board, static_cast<unsigned long long>(bits), floor, board / floor);
    return board <= 1.5 * floor && wall < 30;
}

}  // namespace

int main() {
    SwimJob job("flash128k");
    const int blocks =
        static_cast<int>((job.preset.flashBytes + job.preset.eepromBytes) / job.preset.blockBytes);
    bool ok = Measure(job, "Program", kOpProgram, blocks * 4e-3);
    ok = Measure(job, "Verify", kOpVerify, 0) && ok;
    return ok ? 0 : 1;
}
