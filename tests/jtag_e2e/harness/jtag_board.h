// A fresh simulated board with the JTAG chip of a preset in its socket (the JTAG image in the
// FPGA for the microcontroller, which sits behind the engine), the chip's memory as a test
// sets and inspects it, and what the PC's buffers hold after a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job_param.h"
#include "jtag_target.h"
#include "store.h"
#include "test_board.h"

using RunResult = ProgramResult;

class JtagBoard {
  public:
    // extra: further board description lines; trace: lines recorded by the programs run.
    explicit JtagBoard(const std::string& preset, const std::string& extra = "",
                       const std::vector<std::string>& trace = {});

    const TestBoard& Box() const { return board_; }
    const sim::jtag::JtagPreset& Preset() const { return preset_; }
    void WriteParam(const ParamBlock& p) const { board_.WriteParam(p); }

    // Runs the program as the control program would ("algo", project, op, tags).
    RunResult Run(const std::string& program, int op, const PcData& pcData = {},
                  const std::string& tags = "_m1_") const;
    std::string FailInfo() const { return board_.FailInfo(); }
    // The host path of the trace the process pid wrote.
    std::string TraceOf(int pid) const { return board_.TraceOf(pid); }
    // Further board description lines for the programs run from now on.
    void Describe(const std::string& lines) const { board_.Describe(lines); }

    // The chip's memory (its state file, formatted as a fresh chip while there is none).
    Bytes Image() const;
    template <typename F>
    void Edit(F edit) const {
        Bytes image = Image();
        sim::jtag::JtagStore store(preset_, image);
        edit(store);
        board_.Write(kStore, image);
    }
    template <typename F>
    auto Look(F look) const {
        Bytes image = Image();
        sim::jtag::JtagStore store(preset_, image);
        return look(store);
    }
    std::string StorePath() const { return board_.Host(kStore); }
    // The counts of the socket since the board was made.
    sim::jtag::WireStats Stats() const;

  private:
    static constexpr const char* kStore = "/.board/jtag.mem";
    sim::jtag::JtagPreset preset_;
    TestBoard board_;
};

// The flash-FPGA programs' parameter block for a preset: their operation names, the geometry
// in ParamWords (rows, bits per row, boundary-scan bits, extra-block bits).
ParamBlock FpgaParam(const sim::jtag::JtagPreset& preset);

// Each area's PC buffer from address 0 (0xFF past its end).
PcData AreaData(const std::vector<Bytes>& areas);
// The PC's buffer of an area after a run: each data block the program sent, at the address
// its record 131 named and on from the block before; fill where none came.
Bytes PcBuffer(const RunResult& r, int area, size_t size, uint8_t fill = 0xEE);
// The addresses of records 131 for an area, in order.
std::vector<uint64_t> BufferAddresses(const RunResult& r, int area);
