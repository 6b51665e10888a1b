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

namespace {

// A driver registered by another model replaces the seam's recording default.
class EchoNode : public sim::NodeModel {
  public:
    int Ioctl(unsigned long code, unsigned long arg) override {
        return code == 4 ? (arg ^ 0xFF) : 0;
    }
};
SIM_REGISTER(sim::RegisterNode("/dev/seldom", [] { return std::make_unique<EchoNode>(); }));

TEST(DeviceNodes, RegisteredDriversReplaceRecordingDefault) {
    const std::string& root = SandboxRoot();
    plat::System("mknod /dev/seldom c 61 0");
    plat::System("mknod /dev/iic c 53 0");
    int seldom = plat::Open("/dev/seldom", O_RDWR);
    int iic = plat::Open("/dev//iic", O_RDWR);
    ASSERT_GE(seldom, 0);
    ASSERT_GE(iic, 0);
    EXPECT_EQ(plat::Ioctl(seldom, 4, 0x0F), 0xF0);
    EXPECT_EQ(plat::Ioctl(iic, 3, 2), 0);
    uint8_t frame[3] = {1, 0xAB, 0xFF};
    EXPECT_EQ(plat::Write(iic, frame, 3), 3);
    EXPECT_EQ(plat::Read(iic, frame, 3), 0);
    EXPECT_EQ(plat::Fcntl(iic, F_SETOWN, 77), 0);
    EXPECT_EQ(plat::Fcntl(iic, F_SETFD, FD_CLOEXEC), 0);
    EXPECT_EQ(fcntl(iic, F_GETFD), FD_CLOEXEC) << "close-on-exec is the descriptor's own";
    std::string log = simtest::ReadFile(root + "/.board/nodes.log");
    EXPECT_NE(log.find("/dev/iic ioctl 3 2\n/dev/iic write 3 01 ab ff\n/dev/iic read 3\n"
                       "/dev/iic fcntl 8 77\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("/dev/seldom"), std::string::npos);
    plat::Close(iic);
    EXPECT_EQ(plat::Ioctl(iic, 3, 2), -1) << "closed";

    // Closed behind the seam's back and reused for a plain file: no longer the node.
    close(seldom);
    simtest::WriteFile(root + "/tmp/plain", "text");
    int plain = plat::Open("/tmp/plain", O_RDONLY);
    ASSERT_EQ(plain, seldom);
    char buf[8] = {};
    EXPECT_EQ(plat::Read(plain, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "text");
}

// An engine counts its instances so reconfiguration can be seen.
int enginesMade = 0;
class Loopback : public sim::FpgaEngine {
  public:
    uint8_t Read(uint32_t off) override { return static_cast<uint8_t>(bytes_[off & 15] + 1); }
    void Write(uint32_t off, uint8_t v) override { bytes_[off & 15] = v; }

  private:
    uint8_t bytes_[16] = {};
};
SIM_REGISTER(sim::RegisterEngine("loopback", [] {
    ++enginesMade;
    return std::make_unique<Loopback>();
}));

TEST(Windows, EngineWindowFollowsTheConfiguration) {
    SandboxRoot();
    int mem = plat::Open("/dev/mem", O_RDWR);
    plat::RegWindow bank = plat::MapWindow(mem, regs::PHYS_FPGA_BANK, regs::WINDOW_SIZE);
    plat::RegWindow ctl = plat::MapWindow(mem, regs::PHYS_FPGA_CTL, regs::WINDOW_SIZE);
    ASSERT_TRUE(bank && ctl);
    sim::SetFpgaEngineName("");
    bank.Write8(2, 9);
    EXPECT_EQ(bank.Read8(2), 0xFF) << "blank FPGA";
    EXPECT_EQ(bank.Read32(0), 0xFFFFFFFFu);

    // Configured by another process (the control program), used by this one.
    ASSERT_EQ(simtest::InChild([] {
                  sim::SetFpgaEngineName("loopback");
                  return 0;
              }),
              0);
    EXPECT_EQ(sim::FpgaEngineName(), "loopback");
    bank.Write8(2, 9);
    EXPECT_EQ(bank.Read8(2), 10);
    EXPECT_EQ(bank.Read16(2), 10 | 1 << 8);
    EXPECT_EQ(enginesMade, 1);
    sim::SetFpgaEngineName("loopback");  // reloaded: a fresh engine
    EXPECT_EQ(bank.Read8(2), 1);
    EXPECT_EQ(enginesMade, 2);
    sim::SetFpgaEngineName("no-such-engine");
    EXPECT_EQ(bank.Read8(2), 0xFF);

    int observed = -1;
    sim::ObserveFpgaCtl([&](uint32_t off, uint8_t v) {
        if (off == regs::FPGA_CTL_SUPPLY2) observed = v;
    });
    ctl.Write8(regs::FPGA_CTL_SUPPLY2, 1);
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(sim::FpgaCtlByte(regs::FPGA_CTL_SUPPLY2), 1);
}

TEST(Windows, UnmodelledUartWindowIsPlainRegisters) {
    SandboxRoot();
    int mem = plat::Open("/dev/mem", O_RDWR);
    plat::RegWindow uart = plat::MapWindow(mem, regs::PHYS_UART1, regs::WINDOW_SIZE);
    ASSERT_TRUE(uart);
    uart.Write32(regs::UBRDIV, 26);
    EXPECT_EQ(uart.Read32(regs::UBRDIV), 26u);
}

}  // namespace
