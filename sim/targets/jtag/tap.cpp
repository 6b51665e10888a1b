#include "tap.h"

namespace sim::jtag {

namespace {
using S = TapState;

struct Edge {
    TapState tms0, tms1;
};
constexpr Edge kNext[16] = {
    {S::kRunTestIdle, S::kTestLogicReset},
    {S::kRunTestIdle, S::kSelectDr},
    {S::kCaptureDr, S::kSelectIr},
    {S::kShiftDr, S::kExit1Dr},
    {S::kShiftDr, S::kExit1Dr},
    {S::kPauseDr, S::kUpdateDr},
    {S::kPauseDr, S::kExit2Dr},
    {S::kShiftDr, S::kUpdateDr},
    {S::kRunTestIdle, S::kSelectDr},
    {S::kCaptureIr, S::kTestLogicReset},
    {S::kShiftIr, S::kExit1Ir},
    {S::kShiftIr, S::kExit1Ir},
    {S::kPauseIr, S::kUpdateIr},
    {S::kPauseIr, S::kExit2Ir},
    {S::kShiftIr, S::kUpdateIr},
    {S::kRunTestIdle, S::kSelectDr},
};
constexpr std::string_view kNames[16] = {
    "Test-Logic-Reset", "Run-Test/Idle",  "Select-DR-Scan", "Capture-DR",
    "Shift-DR",         "Exit1-DR",       "Pause-DR",       "Exit2-DR",
    "Update-DR",        "Select-IR-Scan", "Capture-IR",     "Shift-IR",
    "Exit1-IR",         "Pause-IR",       "Exit2-IR",       "Update-IR",
};
}  // namespace

TapState NextState(TapState state, bool tms) {
    const Edge& e = kNext[static_cast<int>(state)];
    return tms ? e.tms1 : e.tms0;
}

std::string_view StateName(TapState state) {
    return kNames[static_cast<int>(state)];
}

Tap::Tap(TapChip& chip)
    : chip_(chip),
      irMask_(chip.IrLength() >= 32 ? 0xFFFFFFFFu : (1u << chip.IrLength()) - 1),
      irTop_(chip.IrLength() - 1) {
    Reset();
}

void Tap::Select(uint32_t instruction) {
    ir_ = instruction & irMask_;
    dr_ = &chip_.Register(ir_);
}

void Tap::Reset() {
    state_ = S::kTestLogicReset;
    driven_ = false;
    Select(chip_.ResetInstruction());
    chip_.TapReset();
}

void Tap::Rise(int tms, int tdi) {
    switch (state_) {
        case S::kCaptureDr:
            dr_->Capture();
            break;
        case S::kShiftDr:
            dr_->Shift(tdi & 1);
            break;
        case S::kCaptureIr:
            irShift_ = chip_.IrCapture() & irMask_;
            break;
        case S::kShiftIr:
            irShift_ = (irShift_ >> 1) | (static_cast<uint32_t>(tdi & 1) << irTop_);
            break;
        case S::kRunTestIdle:
            chip_.IdleClock();
            break;
        default:
            break;
    }
    const TapState from = state_;
    state_ = NextState(state_, tms & 1);
    if (state_ == S::kTestLogicReset && from != S::kTestLogicReset) Reset();
    if (from == S::kExit2Dr && state_ == S::kShiftDr) dr_->Resume();
}

void Tap::Fall() {
    switch (state_) {
        case S::kUpdateDr:
            dr_->Update();
            break;
        case S::kUpdateIr:
            Select(irShift_);
            chip_.InstructionUpdated(ir_);
            break;
        default:
            break;
    }
    driven_ = state_ == S::kShiftDr || state_ == S::kShiftIr;
    if (state_ == S::kShiftDr) tdo_ = dr_->Out() & 1;
    if (state_ == S::kShiftIr) tdo_ = static_cast<int>(irShift_ & 1);
}

}  // namespace sim::jtag
