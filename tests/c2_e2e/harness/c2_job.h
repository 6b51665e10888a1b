// mcu8_c2 as the control program starts it, on a fresh test board with the C2 device model on
// the logical pins, in the remote mode (the test plays the PC) or a file-based mode (the
// program reads and writes the project file); the test looks at the device's memory file.
#pragma once

#include <cstdint>
#include <string>

#include "c2_chip.h"
#include "job_param.h"
#include "test_board.h"

enum C2Op : int {
    kOpReadId = 1,
    kOpRead,
    kOpBlankCheck,
    kOpProgram,
    kOpVerify,
    kOpErase,
    kOpSecurity
};

struct C2Mode {
    const char* name;
    const char* tags;
    bool remote;
};
inline constexpr C2Mode kRemote{"Remote", "_m1_", true};
inline constexpr C2Mode kFile{"File", "_m10__er1_", false};

constexpr int kC2Flash = 0x3E00;
constexpr uint32_t kLockByte = 0x3DFF;

struct C2Job {
    // extra: further board description lines (faults, traces).
    explicit C2Job(const std::string& extra = "", const C2Mode& mode = kRemote,
                   const std::string& preset = "c2-16k");

    // With the parameter block (and in a file mode the project file) written first.
    ProgramResult Run(int op) const { return Run(std::to_string(op)); }
    ProgramResult Run(const std::string& op, const RecordWatch& watch = {}) const;

    // The device's flash (the model's state file), erased when the model never ran.
    Bytes Flash() const;
    void SetFlash(const Bytes& flash) const;
    sim::c2::WireStats Stats() const;
    // What a Read returned: the data block (remote) or the project buffer written back (file).
    Bytes ReadBack(const ProgramResult& r) const;
    bool Powered() const;  // VCC switched on
    // The interrupt mask bits a run left in INTMSK (the timer's and the LAN modes' group).
    uint32_t IntMask() const;

    const C2Mode& mode;
    const sim::c2::C2Preset preset;
    TestBoard board;
    ParamBlock param;  // lock limit 0x3DFE: the lock byte at 0x3DFF is not data
    Bytes image;       // what the PC or the project holds for area 0
};

// The console lines of a run that are the program's own (no "#" diagnostics of the framework).
std::vector<std::string> ConsoleLines(const ProgramResult& r);
