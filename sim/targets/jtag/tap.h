// The IEEE 1149.1 test access port: the sixteen controller states, the instruction register
// with its capture value, and the data register the current instruction selects. What the
// instructions mean is the chip's (TapChip); the TAP only moves bits.
//
// Timing as the standard has it: on a rising TCK edge the controller acts in the state it is
// in (Capture loads, Shift shifts, Run-Test/Idle counts) and then moves on by TMS; on the
// falling edge Update-IR and Update-DR take effect and TDO changes, driven only in Shift-IR and
// Shift-DR.
#pragma once

#include <cstdint>
#include <string_view>

namespace sim::jtag {

enum class TapState : uint8_t {
    kTestLogicReset,
    kRunTestIdle,
    kSelectDr,
    kCaptureDr,
    kShiftDr,
    kExit1Dr,
    kPauseDr,
    kExit2Dr,
    kUpdateDr,
    kSelectIr,
    kCaptureIr,
    kShiftIr,
    kExit1Ir,
    kPauseIr,
    kExit2Ir,
    kUpdateIr,
};

TapState NextState(TapState state, bool tms);
std::string_view StateName(TapState state);

// A data register as the TAP shifts it.
class DataRegister {
  public:
    virtual ~DataRegister() = default;
    virtual void Capture() = 0;
    // Shift-DR entered again from Exit2-DR (after a pause), without a capture.
    virtual void Resume() {}
    // The bit presented at TDO.
    virtual int Out() = 0;
    virtual void Shift(int tdi) = 0;
    virtual void Update() = 0;
};

// The chip behind a TAP.
class TapChip {
  public:
    virtual ~TapChip() = default;
    virtual int IrLength() const = 0;
    // The value Capture-IR loads; bits 1..0 are 01.
    virtual uint32_t IrCapture() = 0;
    // The instruction Test-Logic-Reset selects (IDCODE).
    virtual uint32_t ResetInstruction() const = 0;
    // The data register of an instruction (BYPASS for one the chip does not know).
    virtual DataRegister& Register(uint32_t instruction) = 0;
    // Update-IR made instruction the current one.
    virtual void InstructionUpdated(uint32_t instruction) {}
    // One rising TCK edge in Run-Test/Idle.
    virtual void IdleClock() {}
    // The controller entered Test-Logic-Reset.
    virtual void TapReset() {}
};

class Tap {
  public:
    explicit Tap(TapChip& chip);

    void Rise(int tms, int tdi);
    void Fall();
    // TDO: the shifted bit while driven, else 1 (pull-up).
    int Tdo() const { return driven_ ? tdo_ : 1; }
    bool TdoDriven() const { return driven_; }
    // Test-Logic-Reset at once (TRST, power-up).
    void Reset();

    TapState State() const { return state_; }
    uint32_t Instruction() const { return ir_; }

  private:
    void Select(uint32_t instruction);

    TapChip& chip_;
    const uint32_t irMask_;
    const int irTop_;
    TapState state_ = TapState::kTestLogicReset;
    uint32_t ir_ = 0;
    uint32_t irShift_ = 0;
    DataRegister* dr_ = nullptr;
    bool driven_ = false;
    int tdo_ = 1;
};

}  // namespace sim::jtag
