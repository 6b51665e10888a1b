// A BDM program as the control program starts it, on a fresh test board with a BDM image in
// the FPGA and the BDM target model in the socket; the test plays the PC and
// looks at the chip's memory and counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "counts.h"
#include "flash_store.h"
#include "job_param.h"
#include "test_board.h"

enum BdmOp : int { kOpProgram = 1, kOpRead, kOpVerify, kOpBlankCheck, kOpErase, kOpSecurity };

struct BdmEngineStats {
    uint64_t cellsSent, cellsReceived, cellsCorrupted, lastCellEndNs, firstCellNs, readTurns;
};

struct BdmJob {
    // program: the executable; extra: further board description lines (faults, clock);
    // withChip false leaves the socket empty; engine: the FPGA image.
    BdmJob(const std::string& program, const std::string& preset, const std::string& extra = "",
           bool withChip = true, const std::string& engine = "BDMBIT");

    ProgramResult Run(int op, const std::string& tags = "_m1_");
    ProgramResult Run(const std::string& op, const std::string& tags = "_m1_",
                      const RecordWatch& watch = {});

    // The chip's memories (the model's state file), formatted when the model never ran.
    Bytes Program() const;
    Bytes Data() const;
    uint8_t ProgramByte(uint32_t global) const;
    // Changes the chip's memories as a test's starting point.
    void SetProgram(uint32_t global, const Bytes& bytes) const;
    void SetData(uint32_t global, const Bytes& bytes) const;
    sim::bdm::Counts Counts() const;
    BdmEngineStats Engine() const;

    const sim::bdm::Preset& preset;
    const std::string program;
    TestBoard board;
    ParamBlock param;
    Bytes image;  // what the PC holds for area 0

  private:
    Bytes Store() const;
    void Edit(sim::bdm::Memory m, uint32_t global, const Bytes& bytes) const;
};

// Where a piece of the image lives in the chip: image offsets [offset, offset + bytes) are
// the memory's global addresses from global on.
struct Span {
    int64_t offset;
    uint32_t bytes;
    sim::bdm::Memory memory;
    uint32_t global;
};

// The chip's bytes of the spans, joined in their order.
Bytes ChipSpans(const BdmJob& job, const std::vector<Span>& spans);
// The image's bytes of the spans.
Bytes ImageSpans(const Bytes& image, const std::vector<Span>& spans);
// Writes the image's bytes of the spans into the chip.
void PreloadSpans(const BdmJob& job, const Bytes& image, const std::vector<Span>& spans);

// The chip's clock with these of its registers written (-1: left at reset).
struct ClockRegs {
    int trim = -1, divider = -1, fineTrim = -1;
    int32_t trimStepPpm = 0;  // the board's target.trimstep (0: the preset's)
};
double ChipHz(const sim::bdm::Preset& p, const ClockRegs& regs);
// The count the engines measure for a sync answer (128 chip cycles) in synthesizer clocks.
int SyncCount(double synthHz, double chipHz);

// The interrupt mask register's timer bit on the board at root (0 or 0x4000).
uint32_t IntMask(const std::string& root);

// The text of a run (its records and console) for failure messages.
std::string Text(const ProgramResult& r);
// The last progress value of a run (-1 none).
int LastProgress(const ProgramResult& r);
// The LCD's four lines of the board.
std::string LcdOf(const TestBoard& board);
