// A small project file for the file-based modes: header (with the word sum), info block with
// the buffers' offsets and sizes, the parameter block, then the buffers.
#pragma once

#include <vector>

#include "framework/params.h"
#include "probe_board.h"

Bytes BuildProjectFile(const ParamBlock& param, const std::vector<Bytes>& buffers);
// Where buffer i starts in a file BuildProjectFile made.
size_t BufferOffset(const std::vector<Bytes>& buffers, int i);

// A parameter block for the probe: its operation names, an AUTO sequence, area 0 and area 1.
ParamBlock ProbeParam(const char* autoSeq = "", int64_t start0 = 0, int64_t length0 = 0);
