// What the end-to-end tests of the 16-bit boot-loader programs share: the board reset the
// control program does after every job (for runs one after another on one board), a model's
// counters, the interrupt mask as a run left it, and a run's records and output for messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "algo_run.h"

// All supplies off, as the control program leaves the board after a job.
void JobReset(const Board& board);

// A model's counters (a struct kept in a file under "/.board/"); all 0 while there is none.
template <typename T>
T ModelStats(const Board& board, const std::string& file) {
    T stats{};
    const Bytes b = board.Read("/.board/" + file);
    if (b.size() == sizeof stats) std::memcpy(&stats, b.data(), sizeof stats);
    return stats;
}

// The interrupt-mask bits 0x4000 and 0x20 as the board holds them.
uint32_t IntMaskBits(const Board& board);

// Every record, then the program's output.
std::string Text(const RunResult& r);

// The "139/0/<text>" records in order.
std::vector<std::string> Texts(const RunResult& r);

// A run that failed (status 1) with the FailInfo line, and text as the last text the PC saw
// (no text at all when it is empty).
void ExpectFailure(const RunResult& r, const Board& board, const std::string& failInfo,
                   const std::string& text);
