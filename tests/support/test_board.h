// The test board of the end-to-end tests: a fresh sandbox made as the control program leaves
// the board for a child it starts (the device nodes of its bring-up, the ports and bus timing
// of its start-up, every supply off, the working files empty, "/tmp/failinfo" among them),
// with a target model in the socket, the FPGA configured and chosen lines traced; or bare, as
// the board powers up, for the control program to bring up itself. Programs run on it as the
// control program starts them, with the test as the PC; its files are read and written by
// board path.
#pragma once

#include <string>
#include <vector>

#include "board_files.h"
#include "program_run.h"

struct BoardSetup {
    std::string target{};  // the model in the socket ("spinor"); empty: none
    std::string preset{};  // its "target.preset"; empty: the model's default
    std::string state{};   // its "target.state", the base name of its files under "/.board"
    // Further lines of the board description: the model's parameters and faults, settings.
    std::string description{};
    std::string fpga{};  // the engine whose image the FPGA holds ("SWD"); empty: unconfigured
    // Lines that every program started on the board records as VCD ("GPH6", "SPICLK").
    std::vector<std::string> trace{};
    std::string traceFile = "/tmp/lines.vcd";
    bool bare = false;  // left as it powers up: no bring-up (and no FPGA image)
};

class TestBoard : public BoardFiles {
  public:
    explicit TestBoard(const BoardSetup& setup = {});

    // Runs the program to its end, answering its data requests, collecting what it sends.
    ProgramResult Run(const ProgramRun& run) const { return RunProgram(Root(), run); }
    // The FailInfo line the last run left.
    std::string FailInfo() const { return ReadText("/tmp/failinfo"); }
    // The host path of the trace the process pid wrote.
    std::string TraceOf(int pid) const;
    // Further lines of the board description, for the programs started from now on.
    void Describe(const std::string& lines) const;

  private:
    std::string traceFile_;
};
