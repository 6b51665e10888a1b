// The job run: one operation of the current job as the child "/tmp/algo", watched and waited
// for, its end decoded, the board reset afterwards. It answers nobody: whoever asked for the
// run (a PC command, a menu, a production run) shows the result and makes the replies.
#pragma once

#include <array>

#include "framework/bringup.h"

enum class JobEnd {
    Ok,       // a normal end that is not a failure status
    Fail,     // exit status 1 with its failure line, or a set-up or bad-operation status
    Cancel,   // killed by the watch: the PC's cancel, ESC, a lost LAN link
    SysErr,   // ended by another signal, or lost to waitpid
    NoChild,  // no child could be made: nothing ran
};

struct JobResult {
    JobEnd kind;
    // As the LEDs, screens and production counts take it: 1 ok, -1 failed or no child,
    // 2 cancelled, -2 system error.
    int status;
    std::array<char, kFailLineSize> failLine;  // the failure line of a Fail, else empty
};

// What differs between the runs of the front ends: the console line the child prints before it
// starts its program, whether the child tells the PC that a player starts (record 130; an
// algorithm program sends its own), and whether the after-job reset issues control code 4 on
// "/dev/usbcmd".
struct JobFront {
    const char* playerLine;  // before an "s/d" player (AlgKind 1 to 3)
    const char* svfLine;     // before the SVF or XSVF player (AlgKind 4 and 5)
    const char* nativeLine;  // before a native algorithm program
    bool announcesPlayer;
    bool usbControl;
};

// The PC's runs (commands 3 and 4, remote mass production).
inline constexpr JobFront kRemoteJob{"#D:sp algo\n", "#D:sp algo\n", "#D:nm algo\n", true, true};
// The run of the operation chosen on the standalone RUN screen.
inline constexpr JobFront kMenuJob{"#D:s/d algo\n", "#D:svf algo\n", "#D:std algo\n", false, false};
// The AUTO run of triggered mass production, ATE mode and project groups.
inline constexpr JobFront kAutoJob{"#D: s/d algo\n", "#D: svf algo\n", "#D:nm algo\n", false, true};

struct Job {
    int index;             // operation index; 0 runs the parameter block's AUTO sequence
    const char* playerOp;  // the operation name an "s/d" player gets; nullptr: OpName(index)
    const JobFront& front;
};

// Runs job and returns how it ended: busy LED, the child, the watch, the result LEDs and the
// after-job reset. The caller has shifted the position number out and loaded the FPGA; it shows
// the result and answers for it.
JobResult RunJob(const Job& job);
