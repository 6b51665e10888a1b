// A fresh test board with the Cortex-M SWD target in its socket for the programs of the
// half-word, PECR, keyed-command and direct-write controllers: the program and its chip, the
// controller's store regions as a test sets and inspects them, the SWD engine's counts and the
// supply switches as the trace saw them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chip_presets.h"
#include "probe_run.h"
#include "test_board.h"

struct CtlProgram {
    const char* name;    // the program's name without "mcu32_swd_"
    const char* path;    // its executable
    const char* preset;  // the target model's chip
    const char* opNames;
};
inline void PrintTo(const CtlProgram* p, std::ostream* os) {
    *os << p->name;
}
const CtlProgram& HalfWord();
const CtlProgram& Eeprom();
const CtlProgram& KeyedCmd();
const CtlProgram& DirectWrite();
const CtlProgram& Iap();   // the ROM-IAP program
const CtlProgram& Srom();  // the SROM program

// The store regions of the controllers (the controller's own Region enum).
enum : size_t {
    kMainFlash = 0,
    kHalfWordOptions = 1,
    kPecrEeprom = 1,
    kPecrOptions = 2,
    kKeyedInfo = 1,
    kSromProtection = 1
};

// The program's parameter block: its operation names, area 0 (main flash) and area 1, and the
// IDCODE fields of its chip's debug port.
ParamBlock CtlParam(const CtlProgram& program, int64_t length0, int64_t length1 = 0,
                    const char* autoSeq = "");

class CtlBoard {
  public:
    // extra: further board description lines; trace: lines to record ("GPD4", "SWDIO").
    CtlBoard(const CtlProgram& program, const std::string& extra = "",
             std::vector<std::string> trace = {});

    const TestBoard& Box() const { return box_; }
    const CtlProgram& Program() const { return program_; }
    const sim::swd::ChipPreset& Chip() const { return chip_; }

    ProbeResult Run(int op, const std::string& tags = "_m1_", PcData pcData = PatternData) const;
    std::string FailInfo() const { return box_.FailInfo(); }

    Bytes Region(size_t index) const;
    void SetRegion(size_t index, size_t at, const Bytes& bytes) const;

    // The SWD engine's counts since the board was made (sim/README.md).
    uint64_t ClockEdges() const { return Stat(0); }
    uint64_t Contentions() const { return Stat(1); }
    uint64_t UnmaskedEdges() const { return Stat(3); }

    // Rising edges of a traced line in the run of process pid.
    int RisingEdges(int pid, const std::string& line) const;

  private:
    Bytes Store() const;
    uint64_t Stat(int word) const;

    const CtlProgram& program_;
    const sim::swd::ChipPreset chip_;
    TestBoard box_;
};

// "%06X-%04X-%04X" of a FailExit, prefixed by the operation: "5:000400-1234-FFFFFFFF".
std::string FailLine(int op, int32_t a, int16_t b, int16_t c);
