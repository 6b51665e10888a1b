#include "probe_run.h"

#include <chrono>

Bytes PatternData(int area, uint64_t address, int length) {
    Bytes b(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) b[i] = static_cast<uint8_t>((address + i) * 7 + area * 31 + 1);
    return b;
}

ProbeResult RunProbe(const Sandbox& board, const ProbeRun& run) {
    ProgramRun program;
    program.program = run.program.empty() ? ALGO_PROBE_PATH : run.program;
    program.args = {"algo", run.project, run.op};
    if (!run.tags.empty()) program.args.push_back(run.tags);
    program.pcData = run.pcData;
    program.preSent = run.preSent;
    program.limit = std::chrono::seconds(20);
    return RunProgram(board.Root(), program);
}
