// pageflash_spi_264 as the control program starts it, on a fresh test board with the DataFlash
// model in the socket; the test plays the PC and looks at the chip's files.
#pragma once

#include <cstdint>
#include <string>

#include "chip.h"
#include "job_param.h"
#include "test_board.h"

enum PageFlashOp : int {
    kOpReadId = 1,
    kOpProgram,
    kOpRead,
    kOpVerify,
    kOpErase,
    kOpBlankCheck,
    kOpProtect,
    kOpLockdown,
    kOpProgSecReg,
    kOpReadSecReg,
    kOpVerifySecReg,
};

struct PageFlashJob {
    // extra: further board description lines; withChip false leaves the socket empty. Area 0
    // covers the whole chip.
    explicit PageFlashJob(const std::string& preset = "dataflash4m", const std::string& extra = "",
                          bool withChip = true);

    ProgramResult Run(int op, const std::string& tags = "_m1_", const RecordWatch& watch = {});
    ProgramResult Run(const std::string& op, const std::string& tags = "_m1_",
                      const RecordWatch& watch = {});

    // The chip's array (pages of 264 bytes), registers and counters as its files hold them.
    Bytes Array() const;
    void SetArray(const Bytes& bytes) const;
    dataflash::NvRegisters Registers() const;
    dataflash::Counters Counters() const;

    const dataflash::Preset& preset;
    TestBoard board;
    ParamBlock param;
    Bytes image;     // what the PC holds for area 0 (random, the chip's size)
    Bytes security;  // what the PC holds for area 1 (64 bytes)
};
