// Board programs started on a test board as real processes beside the test (and beside each
// other: the PC's tool, the control program, the link probe), their output kept in a file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_board.h"

namespace boardrun {

// A whole file by host path, as text (the in-process tests' own sandbox, a program's output).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// "/tmp/par" with the working values the probe programs read, and "/tmp/failinfo" empty.
void WriteParams(const BoardFiles& box, int vpp, int vcc, int vcc2, int32_t word0 = 0);

struct Run {
    pid_t pid = -1;
    std::string outPath;
    int status = -1;

    // The exit status (or 128 + signal), waiting at most timeoutMs; -2 when it was killed then.
    int Wait(int timeoutMs = 20000);
    std::string Output() const { return ReadFile(outPath); }
    // Once the output holds text, or after about 2 s (a look every millisecond).
    void AwaitOutput(const std::string& text) const;
};

// Starts program with argv in the sandbox; its standard output and error go to a file, or
// standard output to stdoutFd when that is given.
Run Start(const BoardFiles& box, const std::string& program, std::vector<std::string> args,
          int stdoutFd = -1);

}  // namespace boardrun
