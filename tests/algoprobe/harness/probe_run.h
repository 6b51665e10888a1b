// Runs the probe program as the control program would start it ("algo", project, operation,
// tags) on a sandbox, with the test playing the PC on the USB link when asked to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pcpeer.h"
#include "sandbox.h"

struct ProbeResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    int pid = 0;
    std::string out;                   // its standard output
    std::vector<std::string> records;  // "code/value/text" in the order sent
    std::vector<Bytes> blocks;         // data blocks the program sent (records 133 and 134)
};

// The bytes the PC sends for a data request after record 131 gave area and address.
using PcData = std::function<Bytes(int area, uint64_t address, int length)>;

// The PC's default data: a pattern that differs by area and address.
Bytes PatternData(int area, uint64_t address, int length);

struct ProbeRun {
    std::string project = "probe.prj";
    std::string op = "0";
    std::string tags = "_m1_";  // empty: no tag argument at all
    PcData pcData = PatternData;
    Bytes preSent;  // data the PC puts on the link before the program starts
    std::string program;  // the program to run; empty: the probe program
};

// Runs the program to its end, answering data requests; records and blocks are collected.
ProbeResult RunProbe(const Sandbox& board, const ProbeRun& run);

// "code/value/text" of a record.
std::string Show(const pcpeer::MessageRecord& rec);
