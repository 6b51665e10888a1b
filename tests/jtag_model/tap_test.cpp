// The TAP as IEEE 1149.1 has it, whatever the chip behind it.
#include <gtest/gtest.h>

#include "tap_host.h"

namespace jtagtest {
namespace {

// One TMS path through all sixteen states, as the standard's state diagram gives them.
TEST(Tap, WalksTheStandardStateDiagram) {
    Bench b("optable-small");
    TapHost host(b);
    host.Reset();
    const struct {
        int tms;
        TapState after;
    } path[] = {
        {1, TapState::kSelectDr},       {0, TapState::kCaptureDr}, {0, TapState::kShiftDr},
        {1, TapState::kExit1Dr},        {0, TapState::kPauseDr},   {1, TapState::kExit2Dr},
        {0, TapState::kShiftDr},        {1, TapState::kExit1Dr},   {1, TapState::kUpdateDr},
        {1, TapState::kSelectDr},       {1, TapState::kSelectIr},  {0, TapState::kCaptureIr},
        {1, TapState::kExit1Ir},        {0, TapState::kPauseIr},   {1, TapState::kExit2Ir},
        {0, TapState::kShiftIr},        {1, TapState::kExit1Ir},   {1, TapState::kUpdateIr},
        {0, TapState::kRunTestIdle},    {1, TapState::kSelectDr},  {1, TapState::kSelectIr},
        {1, TapState::kTestLogicReset},
    };
    for (const auto& step : path) {
        host.Clock(step.tms);
        EXPECT_EQ(b.target.TapPort().State(), step.after) << StateName(step.after);
    }
}

// Five clocks with TMS high reach Test-Logic-Reset from every state.
TEST(Tap, FiveTmsHighClocksResetFromAnyState) {
    for (int from = 0; from < 16; ++from) {
        TapState t = static_cast<TapState>(from);
        for (int i = 0; i < 5; ++i) t = NextState(t, true);
        EXPECT_EQ(t, TapState::kTestLogicReset) << StateName(static_cast<TapState>(from));
    }
}

// After Test-Logic-Reset the IDCODE register is selected; the instruction register captures
// ...01; an unknown instruction selects the one-bit BYPASS register.
TEST(Tap, IdcodeAfterResetCaptureAndBypass) {
    for (const char* preset : {"mcu16-128k", "optable-small", "fixedop-small"}) {
        Bench b(preset);
        TapHost host(b);
        host.Reset();
        EXPECT_EQ(host.ShiftDr(0, 32), b.preset.idcode) << preset;
        EXPECT_EQ(host.ShiftIr(0xFF) & 0x3, 0x1u) << preset;
        // A pattern comes out one clock late through BYPASS (its capture 0 first).
        EXPECT_EQ(host.ShiftDr(0b1011, 5), 0b10110u) << preset;
    }
}

// TDO is driven only in Shift-IR and Shift-DR, and changes on the falling edge.
TEST(Tap, TdoChangesOnTheFallingEdgeOnlyWhileShifting) {
    Bench b("optable-small");
    TapHost host(b);
    host.Reset();
    EXPECT_FALSE(b.target.TdoDriven());
    host.ToShiftDr();  // IDCODE captured, bit 0 presented
    EXPECT_TRUE(b.target.TdoDriven());
    host.Clock(0);  // bit 1 presented (1 in 0x012B2043)
    ASSERT_EQ(b.target.Tdo(), 1);
    b.target.TckEdge(true, 0, 0);
    EXPECT_EQ(b.target.Tdo(), 1) << "changed on the rising edge";
    b.target.TckEdge(false, 0, 0);
    EXPECT_EQ(b.target.Tdo(), 0) << "bit 2 of 0x012B2043";
    host.Clock(1);  // Exit1-DR
    EXPECT_FALSE(b.target.TdoDriven());
}

}  // namespace
}  // namespace jtagtest
