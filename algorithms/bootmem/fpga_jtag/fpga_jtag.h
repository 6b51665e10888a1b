// The flash-FPGA programs over JTAG on the logical target pins: fuse rows (area 0, one fuse
// per byte), the registers beside them (feature row and bits, or a control row), the user
// code (area 1) and an extra block (area 2). fpga_jtag_optable and fpga_jtag_fixedop share
// this code; each program states its instruction codes, waits and steps as its variant.
#pragma once

#include <array>
#include <cstdint>

constexpr int kNone = -1;

// Idle clocks in Run-Test/Idle, then a wait in milliseconds.
struct TapWait {
    int idleClocks = 0;
    int ms = 0;
};

// A busy-flag poll after its instruction: at most rounds reads of the flag, each round begun
// by beforeRound and followed by msAfterRead.
struct BusyPoll {
    int rounds;
    TapWait beforeRound;
    int msAfterRead;
};

// A register written after the rows and read back after them.
struct FpgaPart {
    uint8_t program, read;
    int bits;
    bool lastByteFirst;  // buffer byte (bits - 1 - i) holds bit i
    bool ownTransfer;    // its own GetBuf before it is written and PutBuf after it is read
    bool polled;         // the busy flag is polled (featurePoll) after the write
    TapWait afterWrite;  // else this wait, then its read instruction and the wait once more
    TapWait beforeRead;  // between its read instruction and the DR read
    bool statusAfterRead;
};

struct FpgaOpcodes {
    uint8_t idcode, preload, enable, disable, bypass, addressInit, programRow, readRow, busyFlag;
    uint8_t programUser, readUser, programDone, security;
    std::array<int, 2> erases;    // the second kNone when one erase clears everything
    int status;                   // kNone: no status register
    int programExtra, readExtra;  // kNone: no extra block
};

enum class DoneCheck : uint8_t {
    kCapturedIr,  // the captured instruction bits 2..0 must read 101
    kStatus,      // the status register must read 0
};

struct FpgaJtagVariant {
    FpgaOpcodes op;
    int idle;  // idle clocks after an instruction
    // 8-bit operands of the enable, the address initialisation and the erase; kNone: the
    // instruction alone.
    int enableOperand, addressOperand, eraseOperand;
    // Rows: fetched and returned one by one (else area 0 in one transfer), the row
    // instruction shifted through Pause-IR into the data shift, the wait after each row's
    // data, the idle clocks after the busy-flag instruction, and the polls.
    bool rowByRow, rowsThroughPauseIr;
    TapWait afterRowWrite;
    int idleAfterBusyInstruction;
    // Polls end in Update-DR (the shape with a pause), or are one-bit DR reads with TDI low.
    bool pausePoll;
    int readyLevel;
    BusyPoll rowPoll, featurePoll, erasePoll;
    TapWait afterErase;  // after each erase instruction (and its operand)
    // Read and Verify: after the address initialisation, before the row read instruction.
    TapWait readSetup, verifySetup;
    std::array<FpgaPart, 2> parts;
    int partCount;
    TapWait afterUserWrite;
    bool userReadBack;  // the user-code read instruction follows its write, waited the same
    TapWait afterExtraWrite;
    TapWait afterDone;
    DoneCheck doneCheck;
    // ReadId: the maker field's mask above bit 16, whether the TAP is finished before the
    // comparison (else the supplies stay on), and whether the LCD shows byte 3 first.
    uint32_t idMakerMask;
    bool idFinishFirst, idLcdHighByteFirst;
    bool finishInReset;  // JtagFinish ends in Test-Logic-Reset before the supplies go off
};
extern const FpgaJtagVariant FpgaVariant;  // defined by each program

// Handlers (the operation table's order).
void ReadId();
void Program();
void Read();
void Verify();
void Erase();
void BlankCheck();
void Security();

// ParamWords w0 R rows, w1 B bits per row, w2 L boundary-scan bits, w3 E extra-block bits.
struct JtagGeometry {
    int rows, rowBits, bsrBits, extraBits;
    int64_t areaBytes;  // area 0: R x B and the registers beside the rows
};
// FatalExit, before the target is touched, for a geometry the scans cannot do.
JtagGeometry ReadGeometry();

void TargetPowerOn();
// Reset first when failing; disable, bypass, supplies off; when failing, FailExit with the
// last expected and read bits. Returns only in the AUTO blank-check retry.
void JtagFinish(bool fail);
