#include "job_param.h"

#include <algorithm>
#include <cstring>

ParamBlock MakeParam(const char* opNames, const char* autoSeq, int64_t start0, int64_t length0) {
    ParamBlock p{};
    std::strncpy(p.DeviceName, "TESTCHIP", sizeof p.DeviceName - 1);
    std::strncpy(p.OpNames, opNames, sizeof p.OpNames - 1);
    std::memcpy(p.AutoSeq, autoSeq, std::min(std::strlen(autoSeq), sizeof p.AutoSeq));
    p.AreaStart[0] = start0;
    p.AreaLength[0] = length0;
    p.AreaEnd[0] = start0 + length0 - 1;
    p.VppLevel = 33;
    p.VccLevel = 33;
    p.Vcc2Level = 33;
    return p;
}
