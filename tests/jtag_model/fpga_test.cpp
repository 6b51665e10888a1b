// The flash FPGA's configuration rules, and two readings of the programs' sequences that the
// strict model tells apart.
#include <gtest/gtest.h>

#include "tap_host.h"

namespace jtagtest {
namespace {

struct FpgaBench : Bench {
    explicit FpgaBench(const char* name, TargetFaults faults = {})
        : Bench(name, faults), host(*this), op(OpcodesOf(preset.personality)) {}
    FpgaChip& Chip() { return *target.Fpga(); }
    void Enable(int bsrBits) {
        host.Reset();
        host.ShiftIr(op.preload);
        host.ShiftDr(std::vector<int>(static_cast<size_t>(bsrBits), 1));
        host.ShiftIr(op.enable);
        if (op.operands) host.ShiftDr(0x08, 8);
    }
    void InitAddress() {
        host.ShiftIr(op.addressInit);
        if (op.operands) host.ShiftDr(0x0C, 8);
    }
    std::vector<int> Row(uint64_t pattern) {
        std::vector<int> bits;
        for (int i = 0; i < preset.rowBits; ++i) bits.push_back((pattern >> (i % 64)) & 1);
        return bits;
    }
    int BusyBit() {
        host.ShiftIr(op.busyFlag);
        return static_cast<int>(host.ShiftDr(0, 1));
    }
    std::vector<int> ReadRow() { return host.ShiftDr(std::vector<int>(preset.rowBits, 0)); }
    TapHost host;
    const FpgaOpcodes& op;
};

// Configuration access needs a preload of exactly the boundary-scan register's length; a row
// is taken only with exactly its own length shifted.
TEST(Fpga, EnableAndRowsNeedTheirWholeLength) {
    FpgaBench b("fixedop-small");
    b.Enable(b.preset.bsrBits - 1);
    EXPECT_FALSE(b.Chip().Enabled());
    b.Enable(b.preset.bsrBits);
    ASSERT_TRUE(b.Chip().Enabled());
    b.InitAddress();
    b.host.ShiftIr(b.op.programRow);
    std::vector<int> shortRow = b.Row(~0ull);
    shortRow.pop_back();
    b.host.ShiftDr(shortRow);
    EXPECT_EQ(b.Chip().RowAddress(), 0);
    EXPECT_TRUE(b.Chip().StatusBit());
    b.host.ShiftDr(b.Row(~0ull));
    EXPECT_EQ(b.Chip().RowAddress(), 1);
}

// The busy flag reads 1 while busy on the table-driven family and 1 when ready on the fixed
// one; a row started while busy is refused.
TEST(Fpga, BusyFlagPolarityAndRowsRefusedWhileBusy) {
    for (const char* preset : {"optable-small", "fixedop-small"}) {
        FpgaBench b(preset);
        const int busy = b.op.readyIsOne ? 0 : 1;
        b.Enable(b.preset.bsrBits);
        b.InitAddress();
        EXPECT_EQ(b.BusyBit(), 1 - busy) << preset;
        b.host.ShiftIr(b.op.programRow);
        b.host.ShiftDr(b.Row(0x5));
        EXPECT_EQ(b.BusyBit(), busy) << preset;
        b.host.ShiftIr(b.op.programRow);
        b.host.ShiftDr(b.Row(0x3));
        EXPECT_EQ(b.Chip().RowAddress(), 1) << preset << ": taken while busy";
        b.now += b.preset.rowProgramNs;
        EXPECT_EQ(b.BusyBit(), 1 - busy) << preset;
    }
}

// Row programming read as "the write's own close, then TMS high, clock, TMS low, clock" runs
// the following idle clocks in Shift-DR and updates the row register a second time (refused
// here, as its length is wrong): the next instruction never reaches the instruction register,
// so the busy poll reads no busy flag. With the close once, the flag is polled.
TEST(Fpga, RowWriteClosesOnce) {
    for (bool extraClose : {false, true}) {
        FpgaBench b("optable-small");
        b.Enable(b.preset.bsrBits);
        b.InitAddress();
        b.host.ShiftIr(b.op.programRow);
        b.host.ShiftDr(b.Row(0x9));
        if (extraClose) {
            b.host.Clock(1);
            b.host.Clock(0);
        }
        b.host.Clocks(0, 2);
        b.host.ShiftIr(b.op.busyFlag);
        const bool flagSelected =
            b.target.TapPort().Instruction() == static_cast<uint32_t>(b.op.busyFlag);
        EXPECT_EQ(flagSelected, !extraClose);
        EXPECT_EQ(b.Chip().StatusBit(), extraClose) << "a second update of the row register";
        b.now += b.preset.rowProgramNs;
        b.Enable(b.preset.bsrBits);
        b.InitAddress();
        b.host.ShiftIr(b.op.readRow);
        EXPECT_EQ(b.ReadRow(), b.Row(0x9));
    }
}

// The feature-bits poll must shift the busy-flag instruction first: without it the capture is
// the feature bits' bit 0 and reads "ready" while the write still runs.
TEST(Fpga, FeaturePollNeedsTheBusyInstruction) {
    FpgaBench b("optable-small");
    b.Enable(b.preset.bsrBits);
    b.host.ShiftIr(b.op.programFeatureBits);
    b.host.ShiftDr(0xFFFE, 16);
    EXPECT_EQ(b.host.ShiftDr(0, 1), 0u) << "the feature-bits register, not the busy flag";
    EXPECT_EQ(b.BusyBit(), 1) << "busy";
}

// Program done shows in the captured instruction (101); erase clears it.
TEST(Fpga, DoneInTheCapturedInstructionUntilErased) {
    FpgaBench b("optable-small");
    b.Enable(b.preset.bsrBits);
    EXPECT_EQ(b.host.ShiftIr(b.op.programDone) & 7, 1u);
    EXPECT_EQ(b.host.ShiftIr(b.op.bypass) & 7, 5u);
    b.host.ShiftIr(b.op.erase);
    b.host.ShiftDr(0x0E, 8);
    EXPECT_EQ(b.host.ShiftIr(b.op.bypass) & 7, 1u);
}

// Security hides the rows from the next power-up on, until an erase.
TEST(Fpga, SecurityHidesRowsAfterAPowerCycle) {
    FpgaBench b("fixedop-small");
    b.Enable(b.preset.bsrBits);
    b.InitAddress();
    b.host.ShiftIr(b.op.programRow);
    b.host.ShiftDr(b.Row(0x6));
    b.now += b.preset.rowProgramNs;
    b.host.ShiftIr(b.op.security);
    auto readRow0 = [&] {
        b.InitAddress();
        b.host.ShiftIr(b.op.readRow);
        return b.ReadRow();
    };
    EXPECT_EQ(readRow0(), b.Row(0x6)) << "still visible before the power cycle";
    b.PowerCycle();
    b.Enable(b.preset.bsrBits);
    EXPECT_EQ(readRow0(), b.Row(0));
    b.host.ShiftIr(b.op.erase);
    b.now += b.preset.eraseNs;
    b.PowerCycle();
    b.Enable(b.preset.bsrBits);
    EXPECT_EQ(b.target.Store().Header().security, 0);
}

}  // namespace
}  // namespace jtagtest
