// mcu8_swim as the control program starts it, on a fresh test board with the SWIM image in the
// FPGA and the SWIM target model in the socket; the test plays the PC and looks at the chip's
// memory file.
#pragma once

#include <cstdint>
#include <string>

#include "chip.h"
#include "job_param.h"
#include "test_board.h"

enum SwimOp : int { kOpProgram = 1, kOpRead, kOpVerify, kOpErase, kOpBlankCheck, kOpOptionBytes };

struct SwimJob {
    // extra: further board description lines (faults, traces); withChip false leaves the
    // socket empty.
    explicit SwimJob(const std::string& preset = "flash8k", const std::string& extra = "",
                     bool withChip = true);

    ProgramResult Run(int op, const std::string& tags = "_m1_");
    ProgramResult Run(const std::string& op, const std::string& tags = "_m1_",
                      const RecordWatch& watch = {});

    // The chip's memory (the model's state file), formatted when the model never ran.
    Bytes Flash() const;
    Bytes Eeprom() const;
    Bytes Options() const;
    void SetFlash(const Bytes& b) const;
    void SetEeprom(const Bytes& b) const;
    void SetOption(uint32_t address, uint8_t value) const;
    uint32_t Nacks() const;
    uint32_t HostFrames() const;  // every host frame the chip took, NACKed ones too

    const sim::swim::Preset& preset;
    TestBoard board;
    ParamBlock param;
    Bytes flashImage, eepromImage;  // what the PC holds for areas 0 and 1

  private:
    Bytes Image() const;
    void Edit(uint32_t at, const Bytes& b) const;
};
