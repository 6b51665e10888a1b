// A job of an SPI NOR program on the test board: the chip models in the socket, the parameter
// block, runs with the test as the PC, and the chips' files under "/.board".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "byte_compare.h"
#include "chip.h"
#include "framework/params.h"
#include "program_run.h"
#include "test_board.h"

// One chip's state files: the array and the non-volatile registers.
class NorChip {
  public:
    NorChip(const TestBoard& board, const std::string& state = "spinor");
    // A chip of size bytes, erased (the model takes the file as it finds it).
    void Erase(size_t size) const;
    Bytes Get(uint64_t at, size_t n) const;
    void Put(uint64_t at, const Bytes& bytes) const;
    // The registers as the model last left them (the model's defaults when it never ran).
    spinor::NvRegisters Nv() const;
    void PutNv(const spinor::NvRegisters& nv) const;

  private:
    std::string array_, nv_;
};

struct NorJob {
    // setup.target is "spinor"; opNames: the program's operation names (ParamBlock OpNames).
    NorJob(const char* program, const BoardSetup& setup, const char* opNames);
    ProgramResult Run(const std::string& op, const PcData& pcData = {},
                      const RecordWatch& watch = {});
    void SetAuto(const char* sequence);

    TestBoard board;
    ParamBlock param;
    std::string program;
};

// A buffer that is erased (0xFF) but for pieces of data at their addresses.
struct SparseImage {
    std::map<uint64_t, Bytes> pieces;
    Bytes At(uint64_t address, size_t n) const;
};
// The PC's buffers by area (0xFF in areas not given).
PcData AreaImages(std::map<int, SparseImage> images);
// Where the chip's array differs from the image over [0, size) ("same" when it does not).
std::string ChipDifference(const NorChip& chip, const SparseImage& image, size_t size);

// The frames a chip saw, one line each, from the log its board description names
// ("target.log = /tmp/nor1.log"): up to eight bytes in hex, then "+n" for the rest.
std::vector<std::string> FrameLog(const TestBoard& board, const std::string& boardPath);

// The number of times what occurs in text.
int Count(const std::string& text, const std::string& what);
