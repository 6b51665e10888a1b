// What the end-to-end tests of the 16-bit boot-loader programs share on the test board: a run,
// the board reset the control program does after every job (for runs one after another on one
// board), a model's counters, the interrupt mask as a run left it, and a run's records, output
// and failure.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "job_param.h"
#include "test_board.h"

// Runs the program with the operation ("0": the AUTO sequence) as the control program starts
// it, the PC answering its data requests from pcData.
ProgramResult RunOn(const TestBoard& board, const char* program, const std::string& op,
                    const PcData& pcData);

// Runs the program from the stored project "job.prj" (mode 10) holding param and one buffer of
// image, as the control program starts it without a PC.
ProgramResult RunFromProject(const TestBoard& board, const char* program, const std::string& op,
                             const ParamBlock& param, const Bytes& image);

// All supplies off, as the control program leaves the board after a job.
void JobReset(const TestBoard& board);

// A model's counters (a struct kept in a file under "/.board/"); all 0 while there is none.
template <typename T>
T ModelStats(const TestBoard& board, const std::string& file) {
    T stats{};
    const Bytes b = board.Read("/.board/" + file);
    if (b.size() == sizeof stats) std::memcpy(&stats, b.data(), sizeof stats);
    return stats;
}

// The interrupt-mask bits 0x4000 and 0x20 as the board holds them.
uint32_t IntMaskBits(const TestBoard& board);

// Every record, then the program's output.
std::string Text(const ProgramResult& r);

// The "139/0/<text>" records in order.
std::vector<std::string> Texts(const ProgramResult& r);

// A run that failed (status 1) with the FailInfo line, and text as the last text the PC saw
// (no text at all when it is empty).
void ExpectFailure(const ProgramResult& r, const TestBoard& board, const std::string& failInfo,
                   const std::string& text);
