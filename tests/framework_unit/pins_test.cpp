#include "framework/pins.h"

#include <gtest/gtest.h>

#include "framework/regs.h"
#include "framework/windows.h"
#include "memory_window.h"

namespace {

// Port registers start with a pattern, so that a write to the wrong field shows.
constexpr uint32_t kPattern = 0x5A5A5A5A;

class Pins : public ::testing::Test {
  protected:
    MemoryWindow gpio{GIObaseAddr, regs::PHYS_GPIO, regs::WINDOW_SIZE};
    void SetUp() override {
        for (uint32_t reg :
             {regs::GPGCON, regs::GPGDAT, regs::GPGUP, regs::GPHCON, regs::GPHDAT, regs::GPHUP})
            gpio.SetReg32(reg, kPattern);
    }
    uint32_t Field(uint32_t reg, int bit) const { return (gpio.Reg32(reg) >> (2 * bit)) & 3; }
};

TEST_F(Pins, ModeSetsOnlyThePinsTwoBitField) {
    const struct {
        unsigned pin;
        int mode;
        uint32_t con;
        int line;
        uint32_t field;
    } cases[] = {
        {4, 2, regs::GPGCON, 6, 0b11},  // special on port G
        {0, 2, regs::GPHCON, 5, 0b10},  // special on port H
        {3, 7, regs::GPHCON, 7, 0b00},  // unknown mode: input
        {1, 1, regs::GPHCON, 4, 0b01}, {2, 1, regs::GPHCON, 6, 0b01},
        {5, 1, regs::GPGCON, 5, 0b01}, {6, 0, regs::GPGCON, 7, 0b00},
        {7, 2, regs::GPGCON, 2, 0b11}, {7, -1, regs::GPGCON, 2, 0b00},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(SetPinMode(c.pin, c.mode), 1);
        EXPECT_EQ(Field(c.con, c.line), c.field) << "pin " << c.pin << " mode " << c.mode;
        const uint32_t mask = 3u << (2 * c.line);
        EXPECT_EQ(gpio.Reg32(c.con) & ~mask, kPattern & ~mask) << "other fields of pin " << c.pin;
    }
    SetUp();
    EXPECT_EQ(SetPinMode(8, 1), -1);
    EXPECT_EQ(gpio.Reg32(regs::GPGCON), kPattern);
    EXPECT_EQ(gpio.Reg32(regs::GPHCON), kPattern);
}

TEST_F(Pins, DataBitsFollowThePinTable) {
    const struct {
        unsigned pin;
        uint32_t dat;
        int bit;
    } lines[] = {{0, regs::GPHDAT, 5}, {1, regs::GPHDAT, 4}, {2, regs::GPHDAT, 6},
                 {3, regs::GPHDAT, 7}, {4, regs::GPGDAT, 6}, {5, regs::GPGDAT, 5},
                 {6, regs::GPGDAT, 7}, {7, regs::GPGDAT, 2}};
    // Each line once starting low and once starting high.
    for (uint32_t start : {kPattern, ~kPattern}) {
        for (const auto& l : lines) {
            gpio.SetReg32(l.dat, start);
            SetPin(l.pin);
            EXPECT_EQ(gpio.Reg32(l.dat), start | (1u << l.bit)) << "SetPin " << l.pin;
            EXPECT_EQ(INPIN(l.pin), 1);
            ClrPin(l.pin);
            EXPECT_EQ(gpio.Reg32(l.dat), start & ~(1u << l.bit)) << "ClrPin " << l.pin;
            EXPECT_EQ(INPIN(l.pin), 0);
        }
    }
}

TEST_F(Pins, InvalidPinPrintsAndChangesNothing) {
    const struct {
        void (*call)();
        const char* line;
    } cases[] = {{[] { SetPin(8); }, "SetPin invalid\n"},
                 {[] { ClrPin(9); }, "ClrPin invalid\n"},
                 {[] { EXPECT_EQ(INPIN(8), 0); }, "INPIN invalid\n"}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    EXPECT_EQ(gpio.Reg32(regs::GPGDAT), kPattern);
    EXPECT_EQ(gpio.Reg32(regs::GPHDAT), kPattern);
}

TEST_F(Pins, PullupIsSwitchedOnByClearingItsBit) {
    gpio.SetReg32(regs::GPHUP, 0xFFFF);
    gpio.SetReg32(regs::GPGUP, 0xFFFF);
    SetPinPullup(2, 0);
    EXPECT_EQ(gpio.Reg32(regs::GPHUP), 0xFFFFu);
    SetPinPullup(2, 1);  // GPH6
    EXPECT_EQ(gpio.Reg32(regs::GPHUP), 0xFFFFu & ~(1u << 6));
    SetPinPullup(6, 1);  // GPG7
    EXPECT_EQ(gpio.Reg32(regs::GPGUP), 0xFFFFu & ~(1u << 7));
    SetPinPullup(8, 1);
    EXPECT_EQ(gpio.Reg32(regs::GPGUP), 0xFFFFu & ~(1u << 7));
    EXPECT_EQ(gpio.Reg32(regs::GPHUP), 0xFFFFu & ~(1u << 6));
}

}  // namespace
