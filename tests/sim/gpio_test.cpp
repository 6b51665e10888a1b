#include <fcntl.h>
#include <gtest/gtest.h>

#include "framework/regs.h"
#include "platform.h"
#include "sandbox_fixture.h"
#include "sim.h"

namespace {

using namespace regs;

plat::RegWindow MapGpio() {
    simtest::SandboxRoot();
    int mem = plat::Open("/dev/mem", O_RDWR | O_SYNC);
    return plat::MapWindow(mem, PHYS_GPIO, WINDOW_SIZE);
}

// Drives GPG5 low (open drain) and GPG6 to a chosen level; counts port changes.
class Driver : public sim::GpioDevice {
  public:
    int gpg6 = 1;
    int changes = 0;
    void OnPortChange(sim::Port port) override {
        if (port == sim::PG) ++changes;
    }
    void DriveInputs(sim::Port port, uint32_t& mask, uint32_t& levels) override {
        if (port != sim::PG) return;
        mask |= (1u << 5) | (1u << 6);
        levels = (levels & ~((1u << 5) | (1u << 6))) | (static_cast<uint32_t>(gpg6) << 6);
    }
};

TEST(Gpio, DatReadsOutputLatchesAndResolvedInputs) {
    plat::RegWindow gpio = MapGpio();
    ASSERT_TRUE(gpio);
    Driver driver;
    sim::AttachGpio(&driver);

    // GPG7 and GPG2 outputs, GPG5 and GPG6 inputs, GPG3 special; pull-ups on for 3, 5 and 7.
    gpio.Write32(GPGCON, (1u << 14) | (1u << 4) | (3u << 6));
    gpio.Write32(GPGUP, 0xFFFF & ~((1u << 3) | (1u << 5) | (1u << 7)));
    gpio.Write32(GPGDAT, 1u << 7);
    uint32_t dat = gpio.Read32(GPGDAT);
    EXPECT_EQ(dat >> 7 & 1, 1u) << "output latch";
    EXPECT_EQ(dat >> 2 & 1, 0u) << "output latch";
    EXPECT_EQ(dat >> 5 & 1, 0u) << "driven low beats the pull-up";
    EXPECT_EQ(dat >> 6 & 1, 1u) << "driven high";
    EXPECT_EQ(dat >> 3 & 1, 1u) << "special line with pull-up on";
    EXPECT_EQ(dat >> 4 & 1, 0u) << "input, no pull-up, not driven";
    driver.gpg6 = 0;
    EXPECT_EQ(gpio.Read32(GPGDAT) >> 6 & 1, 0u);

    // Read-modify-write of one output keeps the others and never latches input levels.
    gpio.Write32(GPGDAT, gpio.Read32(GPGDAT) | (1u << 2));
    EXPECT_EQ(sim::BoardOutput(sim::PG, 2), 1);
    EXPECT_EQ(sim::BoardOutput(sim::PG, 7), 1);
    EXPECT_EQ(sim::BoardOutput(sim::PG, 5), -1);
    EXPECT_EQ(sim::PinFunction(sim::PG, 3), 3);
    EXPECT_TRUE(sim::PullupOn(sim::PG, 5));
    EXPECT_FALSE(sim::PullupOn(sim::PG, 4));
    EXPECT_EQ(driver.changes, 4);

    // Byte and half-word accesses reach the same register.
    gpio.Write8(GPGDAT, 0x04);
    EXPECT_EQ(gpio.Read32(GPGDAT) & 0x84, 0x04u);
    EXPECT_EQ(sim::BoardOutput(sim::PG, 7), 0);
    gpio.Write32(GPGCON, 0);
    EXPECT_EQ(gpio.Read16(GPGDAT) >> 7 & 1, 1) << "inputs now: pull-up on GPG7";

    sim::DetachGpio(&driver);
    EXPECT_EQ(gpio.Read32(GPGDAT) >> 5 & 1, 1u) << "released: the pull-up";
}

TEST(Gpio, PortAAndPlainRegistersAndSharingWithTheChild) {
    plat::RegWindow gpio = MapGpio();
    gpio.Write32(GPACON, 0x7FFFFF & ~1u);  // GPA0 output, the rest special
    gpio.Write32(GPADAT, 0x3);
    EXPECT_EQ(gpio.Read32(GPADAT) & 0x3, 0x1u);
    EXPECT_EQ(sim::PinFunction(sim::PA, 1), 1);
    gpio.Write32(EXTINT1, 0x12345678);
    EXPECT_EQ(gpio.Read32(EXTINT1), 0x12345678u);

    gpio.Write32(GPHCON, 0x15u << 16);  // GPH8 to GPH10 outputs (the LEDs)
    int status = simtest::InChild([&] {
        gpio.Write32(GPHDAT, gpio.Read32(GPHDAT) | (1u << 9));
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(sim::BoardOutput(sim::PH, 9), 1);
    EXPECT_EQ(sim::BoardOutput(sim::PH, 8), 0);
}

}  // namespace
