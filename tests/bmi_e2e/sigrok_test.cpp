// mcu32_uartboot_bmi on the wire: UART1's lines recorded as VCD in simulated time and decoded
// by sigrok-cli's uart decoder, at the ROM's 9600 Bd and at the loader's 312500 Bd.
#include "sigrok.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job_param.h"
#include "random_bytes.h"
#include "test_board.h"
#include "text_lines.h"

namespace {

Bytes Values(const std::vector<UartFrame>& frames, size_t from, size_t count) {
    Bytes out;
    for (size_t i = from; i < from + count && i < frames.size(); ++i)
        out.push_back(frames[i].value);
    return out;
}

TEST(BmiTrace, HandshakeRateChangeAndFrame) {
    TestBoard board(
        {.target = "uartboot-bmi", .trace = {"TXD1", "RXD1"}, .traceFile = "/tmp/uart.vcd"});
    ParamBlock p =
        MakeParam("Program,Read,Verify,BlankCheck,Erase,LoadBMI(ASC),ReadBMI(SWD),LoadBMI(SWD)", "",
                  0, 0x1100);
    p.ConfigBlock[0] = 0;
    board.WriteParam(p);
    const Bytes image = RandomBytes(0x1100, 8);
    const ProgramResult r = board.Run({.program = BMI_PROGRAM,
                                       .op = "1",
                                       .pcData = ImageData(image),
                                       .limit = std::chrono::seconds(60)});
    ASSERT_EQ(r.status, 5) << r.out << board.FailInfo();
    const std::string vcd = board.TraceOf(r.pid);
    ASSERT_TRUE(std::filesystem::exists(vcd));

    const std::vector<UartFrame> slowTx = UartFrames(vcd, "TXD1", 9600, 100);
    ASSERT_GE(slowTx.size(), 6u + 1904u);
    EXPECT_EQ(Values(slowTx, 0, 6), (Bytes{0x00, 0x6C, 0x70, 0x07, 0x00, 0x00}));
    const std::vector<UartFrame> slowRx = UartFrames(vcd, "RXD1", 9600, 100);
    ASSERT_GE(slowRx.size(), 3u);
    EXPECT_EQ(Values(slowRx, 0, 3), (Bytes{0x5D, 0x01, 0x01}));

    // After the last ROM answer: the loader's ready byte, the frame at 0x1000 and its answers.
    const uint64_t switched = slowRx[2].start + 10 * 10'000'000 / 9600;  // its stop bit's end
    std::vector<UartFrame> fastTx, fastRx;
    for (const UartFrame& f : UartFrames(vcd, "TXD1", 312500, 100))
        if (f.start > switched) fastTx.push_back(f);
    for (const UartFrame& f : UartFrames(vcd, "RXD1", 312500, 100))
        if (f.start > switched) fastRx.push_back(f);
    ASSERT_GE(fastTx.size(), 16u + 256u);
    EXPECT_EQ(Values(fastTx, 0, 16),
              (Bytes{0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}));
    EXPECT_EQ(Values(fastTx, 16, 256), Bytes(image.begin() + 0x1000, image.end()));
    EXPECT_EQ(Values(fastRx, 0, 3), (Bytes{0x5A, 0x55, 0x55}));
}

}  // namespace

// ReadBMI's transfers as sigrok's swd decoder reads them off SWCLK (the GPIO line of target
// line 4) and the resolved SWDIO.
TEST(BmiTrace, ReadBmiTransfers) {
    TestBoard board(
        {.target = "uartboot-bmi", .trace = {"GPG6", "SWDIO"}, .traceFile = "/tmp/swd.vcd"});
    Bytes flash(64u << 10, 0xFF);
    flash[0xE00] = 0x30;
    flash[0xE01] = 0x12;
    board.Write("/.board/uartboot-bmi.mem", flash);
    board.WriteParam(
        MakeParam("Program,Read,Verify,BlankCheck,Erase,LoadBMI(ASC),ReadBMI(SWD),"
                  "LoadBMI(SWD)",
                  "", 0, 0x1100));
    const ProgramResult r =
        board.Run({.program = BMI_PROGRAM, .op = "7", .limit = std::chrono::seconds(60)});
    ASSERT_EQ(r.status, 5) << r.out << board.FailInfo();
    const std::string decoded = SigrokDecode("vcd:downsample=50", board.TraceOf(r.pid),
                                             "-P swd:swclk=GPG6:swdio=SWDIO -A swd", 120);
    std::vector<std::string> seen;
    for (const std::string& line : Lines(decoded))
        if (line.rfind("swd-1: ", 0) == 0) seen.push_back(line.substr(7));
    // Only the debug power-up is asked for; the posted reads of DHCSR (halted) and the index.
    const std::vector<std::string> expected{
        "LINERESET",  "IDCODE",      "OK", "0x0bb11477", "R CTRL/STAT", "OK",
        "0x00000000", "W CTRL/STAT", "OK", "0x10000000", "R CTRL/STAT", "OK",
        "0x30000000", "W SELECT",    "OK", "0x00000000", "W AP0",       "OK",
        "0x00000002", "W AP4",       "OK", "0xe000edf0", "W APc",       "OK",
        "0xa05f0003", "W AP4",       "OK", "0xe000edf0", "R APc",       "OK",
        "0x00000000", "R APc",       "OK", "0x03020003", "W AP4",       "OK",
        "0x10000e00", "R APc",       "OK", "0x00020003", "R APc",       "OK",
        "0xffff1230"};
    EXPECT_EQ(seen, expected) << decoded.substr(0, 3000);
}

// The board time of a trace's last change, in ns.
uint64_t LastChangeNs(const std::string& vcd) {
    std::ifstream in(vcd);
    uint64_t last = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '#') last = std::stoull(line.substr(1));
    return last;
}

// LoadBMI(ASC): the index frame at 312500 Bd, then 300 ms before the supply goes (VCC's switch,
// GPD4, the trace's last change); the loader's answer is not waited for.
TEST(BmiTrace, LoadBmiAscFrameThen300Ms) {
    TestBoard board(
        {.target = "uartboot-bmi", .trace = {"TXD1", "GPD4"}, .traceFile = "/tmp/asc.vcd"});
    ParamBlock p = MakeParam(
        "Program,Read,Verify,BlankCheck,Erase,LoadBMI(ASC),ReadBMI(SWD),"
        "LoadBMI(SWD)",
        "", 0, 0x1100);
    p.ConfigBlock[2] = 0x34;
    p.ConfigBlock[3] = 0x12;
    board.WriteParam(p);
    const ProgramResult r =
        board.Run({.program = BMI_PROGRAM, .op = "6", .limit = std::chrono::seconds(60)});
    ASSERT_EQ(r.status, 5) << r.out << board.FailInfo();
    const std::string vcd = board.TraceOf(r.pid);
    // After the ROM's part: 0x00 0x6C, the header and loader B, 1910 bytes at 9600.
    const std::vector<UartFrame> slow = UartFrames(vcd, "TXD1", 9600, 100);
    ASSERT_GT(slow.size(), 1910u);
    const uint64_t downloadEnd = slow[1909].start + 10 * 10'000'000 / 9600;
    std::vector<UartFrame> fast;
    for (const UartFrame& f : UartFrames(vcd, "TXD1", 312500, 100))
        if (f.start > downloadEnd) fast.push_back(f);
    ASSERT_EQ(fast.size(), 16u);
    EXPECT_EQ(Values(fast, 0, 16),
              (Bytes{0x00, 0x0E, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E ^ 0x12 ^ 0x34}));
    const uint64_t frameEndNs = fast.back().start * 100 + 32'000;
    const uint64_t offNs = LastChangeNs(vcd);
    EXPECT_GE(offNs, frameEndNs + 300'000'000) << "300 ms after the frame";
    EXPECT_LT(offNs, frameEndNs + 320'000'000) << "and not a read's time-out on top";
}
