/*
 * Drives the SPI, IIC and UART functions against a simulated board and checks limits, refusals and
 * timing. Sandbox() builds the board and sets BOARD_SIM_ROOT, which has to happen before the first
 * framework call. The SPI and IIC tests go through nodes made with mknod and are judged by the
 * chip's answers, the node log or virtual time. The UART tests put plain memory in place of the
 * register window. Descriptors and windows are globals, so a device opened by one test is still
 * open in the next.
 */
#include "framework/buses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/bringup.h"
#include "framework/pins.h"
#include "framework/regs.h"
#include "framework/supply.h"
#include "framework/windows.h"
#include "sim.h"
#include "test_board.h"

namespace {

namespace fs = std::filesystem;

// A bare test board with an SPI NOR chip in the socket, made before the first framework call.
const fs::path& Sandbox() {
    // Static, so the board lasts until the process ends. It comes before root, whose initializer
    // needs its path and sets the environment variable just once.
    static const TestBoard board({.target = "spinor", .preset = "uniform2m", .bare = true});
    static const fs::path root = [] {
        setenv("BOARD_SIM_ROOT", board.Root().c_str(), 1);
        return fs::path(board.Root());
    }();
    return root;
}

// Returns the log from its beginning, with the entries of earlier tests, so callers search in it
// instead of comparing it whole. A missing file gives an empty string.
std::string NodesLog() {
    std::ifstream in(Sandbox() / ".board/nodes.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A memory-backed UART window whose status register the test sets.
struct UartWindow {
    // Keeps the real window and points the global one at bytes. The destructor puts it back, which
    // also keeps the global from pointing at memory that is gone.
    UartWindow() : saved(GUartAddr) {
        bytes.fill(0);
        GUartAddr = plat::RegWindow(bytes.data(), -1, regs::PHYS_UART1, bytes.size());
    }
    ~UartWindow() { GUartAddr = saved; }
    uint32_t Reg(uint32_t off) const {
        // Puts the value together low byte first. The top byte is widened before its shift,
        // because an int would overflow from 0x80 on.
        return bytes[off] | bytes[off + 1] << 8 | bytes[off + 2] << 16 |
               uint32_t{bytes[off + 3]} << 24;
    }
    void Set(uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    plat::RegWindow saved;
    std::array<uint8_t, 256> bytes;
};

// Register accesses made by f, counted in virtual time.
template <class F>
uint64_t Accesses(F f) {
    // Each register access moves virtual time by kAccessNs, so the quotient is a count. Anything
    // else in f that moved time would be counted too.
    const uint64_t t0 = sim::NowNs();
    f();
    return (sim::NowNs() - t0) / sim::kAccessNs;
}

TEST(DeviceOpen, RefusesUnknownKindsMissingNodesOpensOnce) {
    Sandbox();
    testing::internal::CaptureStdout();
    EXPECT_EQ(DeviceOpen(5), -1);
    EXPECT_EQ(DeviceOpen(kDevCan), -1);  // no node made
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "#Error:DeviceOpen no such device\n#Debug:open device can error!\n");

    ASSERT_EQ(plat::System("mknod /dev/spi c 153 0"), 0);
    ASSERT_EQ(DeviceOpen(kDevSpi), 1);
    // The descriptor is compared after five more calls. Opening again each time would use up
    // descriptors over a long run.
    const int first = SpiFd;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(DeviceOpen(kDevSpi), 1);
    EXPECT_EQ(SpiFd, first) << "opened once for the process, not once per power-on";
}

TEST(Iic, ClockRangesAndBlockLimit) {
    Sandbox();
    ASSERT_EQ(plat::System("mknod /dev/iic c 89 0"), 0);
    ASSERT_EQ(DeviceOpen(kDevIic), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(IicSetClock(100000), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#Error:iic clk is out of scope\n");
    // The two accepted clocks belong to different ranges: 96999 gives the ioctl pair 7 0 and 3 0,
    // and 400000 gives 7 1 and 3 6. The 100000 refused above lies between them.
    EXPECT_EQ(IicSetClock(96999), 0);
    EXPECT_EQ(IicSetClock(400000), 0);
    std::vector<uint8_t> block(100, 0xA5);
    // The return value is the number of bytes sent, so the caller can tell that the last 36 were
    // not.
    EXPECT_EQ(IicWrite(block.data(), 100), 64);
    const std::string log = NodesLog();
    EXPECT_NE(log.find("/dev/iic ioctl 7 0\n/dev/iic ioctl 3 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("/dev/iic ioctl 7 1\n/dev/iic ioctl 3 6\n"), std::string::npos) << log;
    EXPECT_NE(log.find("/dev/iic write 64 a5"), std::string::npos) << log;
}

class Spi : public testing::Test {
  protected:
    // Runs once for the whole suite. The windows must be mapped before InitGpio writes through
    // them, and the supply level is set before the power goes on.
    static void SetUpTestSuite() {
        Sandbox();
        plat::System("mknod /dev/spi c 153 0");
        MemFd = plat::Open("/dev/mem", O_RDWR | O_SYNC);
        GIObaseAddr = plat::MapWindow(MemFd, regs::PHYS_GPIO, regs::WINDOW_SIZE);
        GFpgaCtlAddr = plat::MapWindow(MemFd, regs::PHYS_FPGA_CTL, regs::WINDOW_SIZE);
        InitGpio();  // as the control program leaves the board
        SetLevel(1, 33);
        PowerSwitch(1, 1);
        for (unsigned pin : {4u, 5u, 6u}) SetPinMode(pin, 2);
        SetPinMode(2, 1);
        SetPin(2);
        ASSERT_EQ(DeviceOpen(kDevSpi), 1);
        SpiCtl1(0);
    }
    static void Select() {
        // Chip select is low when active and sits in bit 6. Reading first keeps the port's other
        // bits as they are.
        GIObaseAddr.Write32(regs::GPHDAT, GIObaseAddr.Read32(regs::GPHDAT) & ~0x40u);
    }
    static void Deselect() {
        GIObaseAddr.Write32(regs::GPHDAT, GIObaseAddr.Read32(regs::GPHDAT) | 0x40u);
    }
};

TEST_F(Spi, ExchangesBytesWithTheSelectedChipOnly) {
    // Sent with chip select high, so the chip must not take it as a command.
    SpiXferByte(0x9F);
    EXPECT_EQ(SpiXferByte(0xFF), 0xFF) << "chip select high: nothing answers";
    Select();
    SpiSendByte(0x19F);  // only the low 8 bits go out
    // The three ID bytes also prove that 0x19F went out as 0x9F.
    EXPECT_EQ(SpiXferByte(0xFF), 0xEF);
    EXPECT_EQ(SpiXferByte(0xFF), 0x40);
    EXPECT_EQ(SpiXferByte(0xFF), 0x15);
    Deselect();
}

TEST_F(Spi, BlocksStopAt256BytesDividerSetsBitTime) {
    Select();
    for (unsigned b : {0x03u, 0u, 0u, 0u}) SpiSendByte(b);
    // Filled with 0, which differs from the 0xFF of blank flash, so the bytes that were stored can
    // be told from the rest.
    std::vector<uint8_t> block(300, 0);
    EXPECT_EQ(SpiRead(block.data(), 300), 256);
    EXPECT_EQ(block[255], 0xFF);
    EXPECT_EQ(block[256], 0x00) << "nothing stored past the first 256";
    Deselect();

    auto sixteenBytes = [&] {
        const uint64_t t0 = sim::NowNs();
        SpiWrite(block.data(), 16);
        return sim::NowNs() - t0;
    };
    SpiSetClock(5000000);  // divider 4
    const uint64_t at5MHz = sixteenBytes();
    SpiSetClock(1000000);  // divider 24
    const uint64_t at1MHz = sixteenBytes();
    // 128 bits at 1000 ns instead of 200 ns take 102,400 ns longer. Taking the difference cancels
    // what both runs spend outside the bits.
    EXPECT_EQ(at1MHz - at5MHz, 16u * 8u * (1000u - 200u));
    // The divider outlasts the test, so the slow clock is not left for the next one.
    SpiSetClock(12000000);
}

TEST(Uart, SetBuildsTheLineValueAndRefusesBadArguments) {
    struct Case {
        int data, stop;
        char parity;
        int flow, baud, result;
        uint32_t ulcon, umcon, ubrdiv;
        const char* text;
    };
    // ULCON holds the data bits less 5 in bits 0 and 1, two stop bits as bit 2 and the parity from
    // bit 3: 7, 2, 'e' is 2 + 4 + 0x28 = 0x2E. The divisors fit 50,000,000 / (16 * baud) - 1
    // rounded down, so 9600 gives 324. Parity letters count in either case.
    const Case cases[] = {
        {8, 1, 'N', 0, 9600, 1, 0x03, 0x00, 324, ""},
        {7, 2, 'e', 1, 115200, 1, 0x2E, 0x10, 26, ""},
        {5, 1, 'O', 0, 156250, 1, 0x20, 0x00, 19, ""},
        {8, 1, 'F', 0, 57600, 1, 0x33, 0x00, 53, ""},
        {6, 1, 'g', 0, 9600, 1, 0x31, 0x00, 324, ""},
        {8, 1, 'X', 0, 9600, -1, 0xAA, 0xAA, 0xAA, " UartSet parity invalid\n"},
        {9, 1, 'N', 0, 9600, -1, 0xAA, 0xAA, 0xAA, " UartSet databits invalid\n"},
        {8, 3, 'N', 0, 9600, -1, 0xAA, 0xAA, 0xAA, " UartSet stopbits invalid\n"},
        {8, 1, 'N', 2, 9600, -1, 0x03, 0xAA, 0xAA, " UartSet AFC invalid\n"},
        {8, 1, 'N', 0, 0, -1, 0x03, 0x00, 0xAA, " UartSet baudrate invalid\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.parity) + std::to_string(c.baud));
        UartWindow w;
        // A register still at 0xAA was not written. A bad parity, data or stop value leaves all
        // three so, a bad flow value leaves two, and a bad rate leaves only the divisor.
        for (uint32_t r : {regs::ULCON, regs::UMCON, regs::UBRDIV}) w.Set(r, 0xAA);
        testing::internal::CaptureStdout();
        EXPECT_EQ(UartSet(c.data, c.stop, c.parity, c.flow, c.baud), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        // These two are set even when the arguments are refused.
        EXPECT_EQ(w.Reg(regs::UCON), 0x245u);
        EXPECT_EQ(w.Reg(regs::UFCON), 0u);
        EXPECT_EQ(w.Reg(regs::ULCON), c.ulcon);
        EXPECT_EQ(w.Reg(regs::UMCON), c.umcon);
        EXPECT_EQ(w.Reg(regs::UBRDIV), c.ubrdiv);
    }
}

TEST(Uart, PollBudgetsAreCountsOfStatusReads) {
    UartWindow w;
    w.Set(regs::URXH, 0x5A);
    int timeout = 0;
    // A wait that runs out costs its budget in status reads plus one read of the data register: 0
    // + 1 here and 1000 + 1 below. The data register is read even after a timeout, so the return
    // value alone does not tell.
    EXPECT_EQ(Accesses([&] { EXPECT_EQ(UartRecvWait(0, &timeout), 0x5A); }), 1u);
    EXPECT_EQ(timeout, 1) << "budget 0 times out at once";
    timeout = 0;
    EXPECT_EQ(Accesses([&] { UartRecvWait(1000, &timeout); }), 1001u);
    EXPECT_EQ(timeout, 1);

    w.Set(regs::UTRSTAT, 0x01);
    timeout = 0;
    // Ready at the first look: one status read and one data read.
    EXPECT_EQ(Accesses([&] { EXPECT_EQ(UartRecvWait(1000, &timeout), 0x5A); }), 2u);
    EXPECT_EQ(timeout, 0);

    w.Set(regs::UTRSTAT, 0x02);  // buffer empty but transmitter still busy
    timeout = 0;
    // Sending waits for bit 2, not bit 1, so this runs out after 50 looks and the one write. Only
    // the low byte of 0x1C3 goes out.
    EXPECT_EQ(Accesses([&] { UartSendWait(0x1C3, 50, &timeout); }), 51u);
    EXPECT_EQ(timeout, 1);
    EXPECT_EQ(w.Reg(regs::UTXH), 0xC3u);
    w.Set(regs::UTRSTAT, 0x06);
    timeout = 0;
    UartSendWait(0x11, 50, &timeout);
    EXPECT_EQ(timeout, 0);
}

TEST(Uart, BurstStoresAtMostSixteenBytes) {
    UartWindow w;
    std::array<uint8_t, 20> buffer;
    buffer.fill(0xEE);
    // With nothing arriving, the burst gives up after 12000 status reads and stores nothing.
    EXPECT_EQ(Accesses([&] { EXPECT_EQ(UartRecvBurst(1, buffer.data()), 0); }), 12000u);
    // Plain memory does not clear the bit when data is read, so bytes seem to arrive without end
    // and only the limit of 16 stops the loop. The four spare bytes of the buffer show an overrun.
    w.Set(regs::UTRSTAT, 0x01);
    w.Set(regs::URXH, 0x42);
    EXPECT_EQ(UartRecvBurst(1, buffer.data()), 16);
    EXPECT_EQ(buffer[15], 0x42);
    EXPECT_EQ(buffer[16], 0xEE);
}

}  // namespace
