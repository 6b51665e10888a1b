// eeprom_i2c_addr8 or eeprom_i2c_addr16 as the control program starts it, on a fresh test
// board with the I2C EEPROM model in the socket; the test plays the PC and looks at the chip's
// files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip.h"
#include "job_param.h"
#include "test_board.h"

enum EepromOp : int { kOpProgram = 1, kOpRead, kOpVerify, kOpBlankCheck };

enum class EepromProgram { kAddr8, kAddr16 };

struct EepromJob {
    // The whole chip of the preset as area 0, page write with the chip's page size, acknowledge
    // polling, SpeedClass 1; extra: further board description lines; withChip false leaves the
    // socket empty; trace: the lines each run records ("SCL", "SDA").
    EepromJob(EepromProgram program, const std::string& preset, const std::string& extra = "",
              bool withChip = true, const std::vector<std::string>& trace = {});

    ProgramResult Run(int op, const std::string& tags = "_m1_");
    ProgramResult Run(const std::string& op, const std::string& tags = "_m1_");
    // The size the program takes (area 0's length, or its end + 1).
    void SetSize(int64_t size);

    Bytes Memory() const;
    void SetMemory(const Bytes& bytes) const;
    i2ceeprom::Counters Counters() const;

    EepromProgram program;
    const i2ceeprom::Preset& preset;
    TestBoard board;
    ParamBlock param;
    Bytes image;  // what the PC holds for area 0 (random, the chip's size)
};
