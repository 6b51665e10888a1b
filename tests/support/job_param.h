// A parameter block for an algorithm program's test: the device name "TESTCHIP", the operation
// names, the AUTO sequence, area 0 and all three supplies at 3.3 V; a test sets the rest.
#pragma once

#include <cstdint>

#include "framework/params.h"

ParamBlock MakeParam(const char* opNames, const char* autoSeq, int64_t start0, int64_t length0);
