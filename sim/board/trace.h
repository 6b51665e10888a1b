// Line traces behind sim::TraceWanted/TraceLevel: the VCD writer and the GPIO side's fast
// per-port masks of traced lines.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Bits of a port whose lines are named in "trace.lines" (0 when none: the hot path's test).
uint32_t GpioTraceMask(int port);
// Levels of a port's traced lines after an access; before is the state before it.
void TraceGpio(int port, uint32_t before, uint32_t after);
// The file this process writes its trace to ("" when nothing is traced).
std::string TraceFilePath();
// Writes out what is buffered (before an _exit).
void FlushTrace();

}  // namespace sim
