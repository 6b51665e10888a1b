// The board time of a run: the last time stamp of its line trace (the board description names
// one quiet line, so that the trace costs nothing), in seconds; -1 without a trace.
#pragma once

#include <fstream>
#include <string>

inline double TraceEnd(const std::string& vcd) {
    std::ifstream in(vcd);
    double last = -1;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#') last = std::stod(line.substr(1)) / 1e9;
    }
    return last;
}
