// A fresh sandbox per test and board programs run in it as real processes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board_files.h"

namespace boardrun {

// A whole file by host path, as text (the in-process tests' own sandbox, a program's output).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

class Sandbox : public BoardFiles {
  public:
    explicit Sandbox(const std::string& description = "");

    // The board as the control program's start-up leaves it: nodes made, ports set up.
    void Boot() const;
    // "/tmp/par" with the working values the probe programs read, and "/tmp/failinfo" empty.
    void WriteParams(int vpp, int vcc, int vcc2, int32_t word0 = 0) const;
};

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
Run Start(const Sandbox& box, const std::string& program, std::vector<std::string> args,
          int stdoutFd = -1);

}  // namespace boardrun
