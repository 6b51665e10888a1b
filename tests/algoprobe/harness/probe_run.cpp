#include "probe_run.h"

Bytes PatternData(int area, uint64_t address, int length) {
    Bytes b(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) b[i] = static_cast<uint8_t>((address + i) * 7 + area * 31 + 1);
    return b;
}

ProbeResult RunProbe(const TestBoard& board, const ProbeRun& run) {
    return board.Run({.program = run.program.empty() ? ALGO_PROBE_PATH : run.program,
                      .project = run.project,
                      .op = run.op,
                      .tags = run.tags,
                      .pcData = run.pcData,
                      .advanceAddress = false,
                      .preSent = run.preSent});
}
