// Runs the probe program as the control program would start it ("algo", project, operation,
// tags) on a test board, with the test playing the PC on the USB link when asked to.
#pragma once

#include <cstdint>
#include <string>

#include "pcpeer.h"
#include "probe_board.h"
#include "program_run.h"

using ProbeResult = ProgramResult;

// The PC's default data: a pattern that differs by area and address.
Bytes PatternData(int area, uint64_t address, int length);

struct ProbeRun {
    std::string project = "probe.prj";
    std::string op = "0";
    std::string tags = "_m1_";  // empty: no tag argument at all
    PcData pcData = PatternData;
    Bytes preSent;        // data the PC puts on the link before the program starts
    std::string program;  // the program to run; empty: the probe program
};

// Runs the program to its end, answering data requests; records and blocks are collected.
ProbeResult RunProbe(const TestBoard& board, const ProbeRun& run);
