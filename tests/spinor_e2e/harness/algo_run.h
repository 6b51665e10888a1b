// Runs an algorithm program as the control program starts it ("algo", project, operation,
// tags) on a fresh simulated board, with the test playing the PC on the USB link.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/params.h"

using Bytes = std::vector<uint8_t>;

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

struct RunResult {
    int status = -1;                   // exit status; -1 when the program did not exit normally
    std::string out;                   // its standard output
    std::vector<std::string> records;  // "code/value/text"
    std::vector<Bytes> blocks;         // data the program sent (records 133 and 134)
    Bytes readBack;                    // the blocks of record 133 joined
    bool Has(const std::string& record) const;
};

// The bytes the PC answers a data request with, after record 131 named area and address.
using PcData = std::function<Bytes(int area, uint64_t address, int length)>;

// Called with the program's process id as each record arrives, before it is answered (the
// program waits for the answer of a data request, so its state can be looked at then).
using RecordWatch = std::function<void(int pid, const std::string& record)>;

RunResult RunAlgo(const Board& board, const std::string& program, const std::string& op,
                  const PcData& pcData, const std::string& tags = "_m1_",
                  const RecordWatch& watch = {});

// The PC's buffer: image bytes from the address, 0xFF past its end.
PcData ImageData(const Bytes& image, uint64_t base = 0);

// A parameter block with the operation names, the AUTO sequence and area 0.
ParamBlock MakeParam(const char* opNames, const char* autoSeq, int64_t start0, int64_t length0);
