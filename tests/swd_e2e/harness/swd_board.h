// A fresh test board with the Cortex-M SWD target in its socket and the SWD image in the FPGA,
// the chip's memory as a test sets and inspects it, and the programs' parameter block.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "probe_run.h"
#include "sector_flash_store.h"
#include "test_board.h"

// One of the Cortex-M flash programs and the chip it is meant for.
struct SwdProgram {
    const char* name;    // the program's name
    const char* path;    // its executable
    const char* preset;  // the target model's chip
    uint32_t flashBytes;
    bool dualBank;
};
inline void PrintTo(const SwdProgram* p, std::ostream* os) {
    *os << p->name;
}
const SwdProgram& DualBank();
const SwdProgram& SingleBank();
const SwdProgram& SingleBankStrict();
// A program with the operations "BlankCheck" (connect and read 4 KiB through the engine) and
// "Erase" (sends "ID OK" when the DP answers), for the AUTO blank-check retry.
const SwdProgram& RetryProbe();

// Operation numbers of the shared operation table.
enum SwdOp : int {
    kOpReadId = 1,
    kOpProgram,
    kOpRead,
    kOpVerify,
    kOpBlankCk,
    kOpErase,
    kOpOptionByte,
    kOpOtpProg,
    kOpOtpRead,
    kOpOtpVeri,
    kOpOtpBlank,
    kOpOtpLock,
};

// IDCODE fields of the model's SW-DP (0x?BA0?477).
constexpr int32_t kIdMaker = 0xBA, kIdDevice = 0x477;

// The parameter block of the programs: ID, supplies, area 0 (main flash) and area 1 (OTP).
ParamBlock SwdParam(int64_t start0, int64_t length0, int64_t otpLength = 512,
                    const char* autoSeq = "");

// The PC's side of a range that starts at chip offset start: the piece of image at the offset
// a data request names. image must outlive the runs.
PcData FromImage(const Bytes& image, int64_t start = 0);

class SwdBoard {
  public:
    // extra: further board description lines ("target.fault = wait", ...).
    explicit SwdBoard(const SwdProgram& program, const std::string& extra = "");

    const TestBoard& Box() const { return box_; }
    const SwdProgram& Program() const { return program_; }

    // Runs the program as the control program would ("algo", project, op, tags).
    ProbeResult Run(const std::string& op, const std::string& tags = "_m1_",
                    PcData pcData = PatternData) const;
    // How long a run may take before it is killed: more than the default for operations that
    // run out a long poll budget (400000 reads take seconds, under the sanitizers many).
    void SetRunLimit(std::chrono::seconds limit) { runLimit_ = limit; }
    // The FailInfo line the last run left.
    std::string FailInfo() const { return box_.FailInfo(); }

    // The SWD engine's counts since the board was made: rising SWCLK edges, and edges at
    // which the board and the target drove SWDIO against each other.
    uint64_t ClockEdges() const;
    uint64_t Contentions() const;

    // The chip's non-volatile memory (the model's state file).
    Bytes Flash(uint32_t at, size_t count) const;
    void SetFlash(uint32_t at, const Bytes& bytes) const;
    sim::swd::OptionBytes Options() const;
    void SetOptions(const sim::swd::OptionBytes& options) const;
    Bytes Otp() const;
    Bytes OtpLock() const;

  private:
    Bytes Store() const;
    void SetStore(const Bytes& image) const;
    template <typename F>
    void Edit(F edit) const;

    const SwdProgram& program_;
    TestBoard box_;
    std::chrono::seconds runLimit_ = ProgramRun{}.limit;
};
