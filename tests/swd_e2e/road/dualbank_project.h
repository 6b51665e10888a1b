// The project the control program's road runs on the dual-bank Cortex-M: the SWD flash
// program, the SWD image for the FPGA, and two buffers (main flash and OTP).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "prjbuild.h"

struct DualBankJob {
    const char* deviceName;
    const char* description;
    size_t imageBytes;   // area 0 and buffer 0: the start of the main flash
    uint32_t imageSeed;  // buffer 0's pattern
    uint32_t otpSeed;    // buffer 1's pattern (512 bytes of OTP, area 1)
};

// Its parameter block runs AUTO as ReadId, Erase, BlankCk, Program, Verify.
prjbuild::Project DualBankProject(const std::string& programPath, const DualBankJob& job);
