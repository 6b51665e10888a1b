// mcu8_spi as the control program starts it, on a fresh test board with the 8051
// serial-programming model in the socket; the test plays the PC, or stores the project file for
// the file-based modes, and looks at the chip's memory file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip.h"
#include "job_param.h"
#include "test_board.h"

enum Mcu8Op : int {
    kOpReadId = 1,
    kOpProgram,
    kOpRead,
    kOpVerify,
    kOpErase,
    kOpBlankCheck,
    kOpProgramSgn,
    kOpReadSgn,
    kOpVerifySgn,
    kOpSecurity,
};

constexpr uint32_t kAreaBytes = 0x3800;             // 12 KiB of code and 2 KiB of EEPROM
constexpr uint32_t kBufferBytes = kAreaBytes + 64;  // and the user signature behind

struct Mcu8Job {
    // extra: further board description lines; withChip false leaves the socket empty; trace:
    // the lines each run records.
    explicit Mcu8Job(const std::string& extra = "", bool withChip = true,
                     const std::vector<std::string>& trace = {});

    // tags "_m1_": the PC answers from buffer; a file-based mode takes the project file that
    // StoreProject wrote.
    ProgramResult Run(int op, const std::string& tags = "_m1_");
    ProgramResult Run(const std::string& op, const std::string& tags = "_m1_");
    // "/tmp/mmc/job.prj" with the parameter block and buffer as buffer 0.
    void StoreProject() const;
    Bytes ProjectBuffer() const;  // buffer 0 as the project file holds it now

    mcu8isp::ImageHeader Header() const;
    Bytes Code() const;
    Bytes Eeprom() const;
    Bytes UserSignature() const;
    // The chip's memory as given (code, EEPROM, user signature), header as it was.
    void SetMemory(const Bytes& code, const Bytes& eeprom, const Bytes& userSignature) const;
    mcu8isp::Counters Counters() const;

    TestBoard board;
    ParamBlock param;
    Bytes buffer;  // what the PC holds for area 0 (random)
};

// The byte range [from, from + count) of bytes.
Bytes Slice(const Bytes& bytes, size_t from, size_t count);
