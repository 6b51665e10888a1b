#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/regs.h"
#include "platform.h"
#include "sandbox_fixture.h"
#include "sim.h"

namespace {

using simtest::SandboxRoot;

TEST(DeviceNodes, OpenOnlyAfterMknodAndWithADriver) {
    SandboxRoot();
    EXPECT_EQ(plat::Open("/dev/lcd", O_RDWR), -1);
    EXPECT_EQ(plat::System("mknod /dev/lcd c 55 0"), 0);
    int fd = plat::Open("/dev/lcd", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat::Close(fd), 0);
    EXPECT_EQ(plat::System("mknod /dev/nodriver c 99 0"), 0);
    EXPECT_EQ(plat::Open("/dev/nodriver", O_RDWR), -1);
    EXPECT_EQ(errno, ENXIO);
}

TEST(Windows, PlainWindowsAreSharedAcrossProcesses) {
    SandboxRoot();
    int mem = plat::Open("/dev/mem", O_RDWR | O_SYNC);
    ASSERT_GE(mem, 0);
    plat::RegWindow buf = plat::MapWindow(mem, regs::PHYS_DATABUF, regs::DATABUF_SIZE);
    plat::RegWindow intc = plat::MapWindow(mem, regs::PHYS_INTCTL, regs::WINDOW_SIZE);
    ASSERT_TRUE(buf && intc);
    ASSERT_NE(buf.Data(), nullptr);
    int status = simtest::InChild([&] {
        buf.Write32(0x1FFFFC, 0xA5A55A5A);
        intc.Write32(regs::INTMSK, 0x4020);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(buf.Read32(0x1FFFFC), 0xA5A55A5Au);
    EXPECT_EQ(buf.Read8(0x1FFFFF), 0xA5);
    EXPECT_EQ(intc.Read32(regs::INTMSK), 0x4020u);
    EXPECT_FALSE(plat::MapWindow(12345, regs::PHYS_GPIO, 256)) << "not a /dev/mem descriptor";
}

TEST(Clock, AccessesAndBusyWaitsAdvanceVirtualTime) {
    SandboxRoot();
    int mem = plat::Open("/dev/mem", O_RDWR);
    plat::RegWindow intc = plat::MapWindow(mem, regs::PHYS_INTCTL, regs::WINDOW_SIZE);
    uint64_t t0 = sim::NowNs(), units0 = sim::BusyUnitCount();
    intc.Read32(0);
    EXPECT_EQ(sim::NowNs() - t0, sim::kAccessNs);
    plat::BusyUnits(1200);
    plat::BusyUnits(-5);
    plat::SpinSteps(600);
    EXPECT_EQ(sim::BusyUnitCount() - units0, 1200u);
    EXPECT_EQ(sim::NowNs() - t0, sim::kAccessNs + 1200 * sim::kUnitNs + 600 * sim::kStepNs);
}

}  // namespace
