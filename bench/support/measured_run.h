// One program run on a test board for a benchmark: the chip's counters (the board's Stats())
// before and after it, and the run's wall time. A run that fails is reported on the console.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "program_run.h"

template <typename Stats>
struct MeasuredRun {
    bool ok;
    double wallS;
    Stats before, after;
};

template <typename Board, typename Param>
auto Measured(const Board& board, const char* name, int op, const Param& param, const Bytes& data)
    -> MeasuredRun<decltype(board.Stats())> {
    const auto before = board.Stats();
    const auto t0 = std::chrono::steady_clock::now();
    const ProgramResult r = board.Run(op, param, data);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.status != 5) {
        std::printf("%s failed: status %d, %s\n", name, r.status, board.FailInfo().c_str());
    }
    return {r.status == 5, wall, before, board.Stats()};
}
