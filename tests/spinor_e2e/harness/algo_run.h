// Runs an algorithm program as the control program starts it ("algo", project, operation,
// tags) on a fresh simulated board, with the test playing the PC on the USB link.
#pragma once

#include <cstdint>
#include <string>

#include "board_files.h"
#include "framework/params.h"
#include "program_run.h"

// A fresh sandbox with the board's device nodes made, its ports set as the control program
// leaves them, and "/tmp/failinfo" empty; description
// lines ("target = spinor", ...) go into the board description.
class Board : public BoardFiles {
  public:
    explicit Board(const std::string& description);

    std::string FailInfo() const { return ReadText("/tmp/failinfo"); }
};

using RunResult = ProgramResult;

// Runs the program with the project "job.prj" to its end; each data request goes on from where
// the one before ended.
RunResult RunAlgo(const Board& board, const std::string& program, const std::string& op,
                  const PcData& pcData, const std::string& tags = "_m1_",
                  const RecordWatch& watch = {});

// The PC's buffer: image bytes from the address, 0xFF past its end.
PcData ImageData(const Bytes& image, uint64_t base = 0);

// A parameter block with the operation names, the AUTO sequence and area 0.
ParamBlock MakeParam(const char* opNames, const char* autoSeq, int64_t start0, int64_t length0);
