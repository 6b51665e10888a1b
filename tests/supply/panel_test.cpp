// The front panel of the control program: LEDs, keys, the entry-field LCD operations and the
// supply switches as the control program drives them.
#include "panel.h"

#include <gtest/gtest.h>

#include <string>

#include "board_state.h"
#include "captured_stdout.h"
#include "front_panel.h"
#include "mapped_board.h"
#include "sim.h"

namespace {

using testing::internal::CaptureStdout;

uint32_t Leds() {
    return GIObaseAddr.Read32(regs::GPHDAT) >> 8 & 7;
}

class Panel : public MappedBoard {
  protected:
    void SetUp() override { WorkMode = 2; }
};

TEST_F(Panel, LedsAndTheirBadArguments) {
    EXPECT_EQ(DisLed(kLedBusy, 1), 0);
    EXPECT_EQ(DisLed(kLedPass, 1), 0);
    EXPECT_EQ(Leds(), 0b101u);
    const struct {
        int led, state;
        const char* line;
    } bad[] = {{7, 1, "#E:DisLed error type\n"},
               {11, 0, "#E:DisLed error type\n"},
               {9, 2, "#E:DisLed error value\n"},
               {9, -1, "#E:DisLed error value\n"}};
    for (const auto& b : bad) {
        CaptureStdout();
        EXPECT_EQ(DisLed(b.led, b.state), -1);
        EXPECT_EQ(Captured(), b.line);
        EXPECT_EQ(Leds(), 0b101u) << "no LED changes";
    }
    ResultLed(-1);
    EXPECT_EQ(Leds(), 0b010u) << "fail";
    ResultLed(1);
    EXPECT_EQ(Leds(), 0b100u) << "pass";
}

TEST_F(Panel, KeysArriveOncePerPress) {
    auto& key = sim::State().key;
    EXPECT_EQ(GetKey(), kKeyNone);
    sim::KeyQueue(key, kKeyEnter);
    sim::KeyQueue(key, kKeyDown);
    EXPECT_EQ(GetKey(), kKeyEnter);
    EXPECT_EQ(GetKey(), kKeyDown);
    EXPECT_EQ(GetKey(), kKeyNone);

    // A key held past the release wait: the wait gives up after 40 polls 1 ms apart.
    sim::KeyHold(key, kKeyEsc, 2000);
    const uint32_t reads = key.reads;
    const uint64_t t0 = sim::NowNs();
    EXPECT_EQ(GetKey(), kKeyEsc);
    EXPECT_EQ(key.reads - reads, 41u);
    EXPECT_GE(sim::NowNs() - t0, 39'900'000u);
    sim::KeyHold(key, kKeyEsc, 0);
}

TEST_F(Panel, EntryFieldCursorAndTesterModeSilence) {
    LcdClear();
    LcdPutc(20, 'A');
    LcdPutc(21, 'b');
    LcdCmd(kLcdCursorOn);
    auto lines = sim::LcdLines(sim::State().lcd);
    EXPECT_EQ(lines[2].substr(0, 2), "Ab");
    EXPECT_TRUE(sim::State().lcd.cursorOn);
    EXPECT_EQ(sim::State().lcd.address, 22) << "the cursor stands right of the last character";
    LcdCmd(kLcdCursorLeft);
    EXPECT_EQ(sim::State().lcd.address, 21);
    LcdClrLine(20);
    EXPECT_EQ(sim::LcdLines(sim::State().lcd)[2], std::string(20, ' '));

    WorkMode = 300;
    const uint32_t writes = sim::State().lcd.writes;
    LcdPutc(0, 'Z');
    LcdCmd(kLcdCursorOff);
    EXPECT_EQ(sim::State().lcd.writes, writes);
    EXPECT_TRUE(sim::State().lcd.cursorOn);
}

TEST_F(Panel, SuppliesWithoutTheWorkModeTest) {
    WorkMode = 300;  // the control program's switches ignore the mode
    VxxOnOff(0, 1);
    VxxOnOff(1, 1);
    VxxOnOff(5, 1);
    EXPECT_TRUE(sim::SupplyState(0).on && sim::SupplyState(1).on && sim::SupplyState(2).on);
    EXPECT_EQ(sim::FpgaCtlByte(regs::FPGA_CTL_SUPPLY2), 1);
    VxxOnOff(0, 2);
    EXPECT_FALSE(sim::SupplyState(0).on) << "only 1 switches on";
    SetVxx(1, 50);
    EXPECT_EQ(sim::SupplyState(1).code, 56);

    boardrun::WriteFile(SupplyLogPath(), "");
    AllVxxOff();
    EXPECT_EQ(SupplyLog(),
              "ch0 off code=5 0.0V\nch1 on code=6 0.0V\nch2 on code=6 0.0V\n"
              "ch1 off code=6 0.0V\nch2 off code=6 0.0V\n")
        << "levels first, then the switches that were on";
}

}  // namespace
