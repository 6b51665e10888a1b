// Runs an algorithm program as the control program starts it ("algo", project, operation,
// tags) on a fresh simulated board, with the test playing the PC on the USB link.
#pragma once

#include <cstdint>
#include <string>

#include "framework/params.h"
#include "program_run.h"

// A fresh sandbox with the board's device nodes made, its ports set as the control program
// leaves them, and "/tmp/failinfo" empty; description
// lines ("target = spinor", ...) go into the board description.
class Board {
  public:
    explicit Board(const std::string& description);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::string& Root() const { return root_; }
    std::string Host(const std::string& boardPath) const { return root_ + boardPath; }
    void WriteParam(const ParamBlock& param) const;
    Bytes Read(const std::string& boardPath) const;
    void Write(const std::string& boardPath, const Bytes& bytes) const;
    std::string FailInfo() const;

  private:
    std::string root_;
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
