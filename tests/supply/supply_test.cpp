// The supply calls against the board's supply model: the DAC word decoded from the port lines,
// the switches, the caps per channel and hardware version.
#include <gtest/gtest.h>

#include <string>

#include "board_setup.h"
#include "mapped_board.h"
#include "sim.h"
#include "supply_model.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class Supplies : public MappedBoard {
  protected:
    void SetUp() override { WorkMode = 1; }
    void Hardware(int hw) {
        HwVersion = hw;
        sim::PrepareBoard(Root(), "board.hwversion = " + std::to_string(hw));
    }
};

TEST_F(Supplies, LevelsBecomeCappedDacCodes) {
    const struct {
        int hw, channel, level, code;
        double volts;
    } cases[] = {
        {0, 0, 0, 5, 0.0},      {0, 0, 130, 135, 13.0}, {0, 0, 180, 185, 18.0},
        {0, 0, 181, 186, 18.1}, {0, 0, 255, 186, 18.1}, {0, 1, 33, 39, 3.3},
        {0, 1, 120, 126, 12.0}, {0, 1, 200, 126, 12.0}, {0, 1, -40, 6, 0.0},
        {0, 2, 33, 39, 3.3},    {0, 2, 60, 56, 5.0},    {1, 2, 10, 56, 1.0},
        {1, 2, 33, 171, 3.3},   {1, 2, 50, 255, 4.9},   {2, 2, 99, 255, 4.9},
        {2, 1, 50, 56, 5.0},    {1, 3, 77, 6, 0.0},
    };
    for (const auto& c : cases) {
        Hardware(c.hw);
        DacWrite(c.channel, c.level);
        const sim::Supply s = sim::SupplyState(c.channel);
        EXPECT_EQ(s.code, c.code) << "hw " << c.hw << " ch " << c.channel << " level " << c.level;
        EXPECT_NEAR(s.volts, c.volts, 1e-9)
            << "hw " << c.hw << " ch " << c.channel << " level " << c.level;
    }
}

TEST_F(Supplies, DacWordLayout) {
    EXPECT_EQ(DacWord(1, 0x7F), 0x67F0);
    EXPECT_EQ(DacWord(0, 0x1FF), 0x2FF0) << "only the low 8 bits of the code";
    EXPECT_EQ(DacWord(3, 6), 0xE060);
    const std::string before = SupplyLog();
    CaptureStdout();
    EXPECT_EQ(DacWord(4, 1), -1);
    DacWrite(4, 1);
    fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "DA Port Select Error\nDA Port Select Error\n");
    EXPECT_EQ(SupplyLog(), before) << "nothing shifted out";
}

TEST_F(Supplies, SwitchesByChannel) {
    Hardware(1);
    const struct {
        int channel, on;
        bool vpp, vcc, vcc2;
    } steps[] = {
        {1, 1, false, true, false}, {0, 1, true, true, false},   {2, 7, true, true, true},
        {0, 2, false, true, true},  {3, 1, false, true, true},   {-1, 1, false, true, true},
        {2, 0, false, true, false}, {1, 0, false, false, false},
    };
    for (const auto& s : steps) {
        PowerSwitch(s.channel, s.on);
        EXPECT_EQ(sim::SupplyState(0).on, s.vpp) << s.channel << "," << s.on;
        EXPECT_EQ(sim::SupplyState(1).on, s.vcc) << s.channel << "," << s.on;
        EXPECT_EQ(sim::SupplyState(2).on, s.vcc2) << s.channel << "," << s.on;
    }
    EXPECT_EQ(sim::FpgaCtlByte(regs::FPGA_CTL_SUPPLY2), 0);

    // The tester supplies channels 0 and 1 in mode 300, not channel 2.
    WorkMode = 300;
    PowerSwitch(2, 1);
    EXPECT_EQ(sim::FpgaCtlByte(regs::FPGA_CTL_SUPPLY2), 1);
    EXPECT_TRUE(sim::SupplyState(2).on);
    PowerSwitch(2, 0);
}

TEST_F(Supplies, TargetSeesItsSupply) {
    Hardware(1);
    SetLevel(1, 33);
    EXPECT_FALSE(sim::TargetPowered());
    PowerSwitch(1, 1);
    EXPECT_TRUE(sim::TargetPowered());
    SetLevel(1, 10);
    EXPECT_FALSE(sim::TargetPowered()) << "1.0 V is below what a chip runs on";
    PowerSwitch(1, 0);
}

}  // namespace
