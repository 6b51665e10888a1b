// mcu32_uartboot as a peer sees it on the wire: UART1's transmit and receive lines recorded as
// VCD in simulated time and decoded by sigrok-cli's uart decoder, once at the sync rate and
// once at the rate switched to.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "job_param.h"
#include "sigrok.h"
#include "test_board.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDownsample = 100;  // 10 MHz samples

std::vector<UartFrame> Decode(const std::string& vcd, const std::string& line, int baud) {
    return UartFrames(vcd, line, baud, kDownsample);
}

Bytes Values(const std::vector<UartFrame>& frames, size_t from, size_t count) {
    Bytes out;
    for (size_t i = from; i < from + count && i < frames.size(); ++i) {
        out.push_back(frames[i].value);
    }
    return out;
}

// The frames starting at or after a sample.
std::vector<UartFrame> After(const std::vector<UartFrame>& frames, uint64_t sample) {
    std::vector<UartFrame> out;
    for (const UartFrame& f : frames) {
        if (f.start >= sample) out.push_back(f);
    }
    return out;
}

bool SumsToZero(const Bytes& frame) {
    return (std::accumulate(frame.begin(), frame.end(), 0u) & 0xFF) == 0;
}

TEST(Mcu32UartBootTrace, BlankCheckFramesDecodeWithSigrok) {
    TestBoard board({.target = "uartboot",
                     .description = "target.device = 01020304\n",
                     .trace = {"TXD1", "RXD1"},
                     .traceFile = "/tmp/uart.vcd"});
    ParamBlock p = MakeParam("P+V,Program,Read,Verify,BlankCheck,Erase", "", 0, 0);
    p.SpeedClass = 1;  // 115200 bit/s after the switch
    p.ParamBytes[0] = 16;
    p.ParamWords[1] = 0x2000;
    p.ParamWords[2] = 0x800;
    board.WriteParam(p);
    const ProgramResult r =
        board.Run({.program = BOOT_PROGRAM, .op = "5", .limit = std::chrono::seconds(60)});
    ASSERT_EQ(r.status, 5) << r.out << board.FailInfo();
    const std::string vcd = board.TraceOf(r.pid);
    ASSERT_TRUE(fs::exists(vcd)) << "no trace written";

    // At 9600 bit/s: the sync, the device inquiry and selection, and the rate switch.
    const std::vector<UartFrame> tx = Decode(vcd, "TXD1", 9600);
    ASSERT_GE(tx.size(), 68u);
    EXPECT_EQ(Values(tx, 0, 48), Bytes(48, 0x00)) << "48 zeros";
    EXPECT_EQ(Values(tx, 48, 2), (Bytes{0x55, 0x20}));
    EXPECT_EQ(Values(tx, 50, 7), (Bytes{0x10, 0x04, 0x01, 0x02, 0x03, 0x04, 0xE2}));
    EXPECT_EQ(Values(tx, 57, 10),
              (Bytes{0x3F, 0x07, 0x04, 0x80, 0x06, 0x40, 0x02, 0x01, 0x01, 0xEC}));
    const std::vector<UartFrame> rx = Decode(vcd, "RXD1", 9600);
    ASSERT_GE(rx.size(), 4u);
    EXPECT_EQ(Values(rx, 0, 2), (Bytes{0x00, 0xE6}));
    ASSERT_GE(rx.size(), 3u + rx[3].value + 1 + 2);
    const Bytes inquiry = Values(rx, 2, 3 + rx[3].value);
    EXPECT_EQ(inquiry[0], 0x30);
    EXPECT_EQ(Bytes(inquiry.begin() + 4, inquiry.begin() + 8), (Bytes{1, 2, 3, 4}))
        << "the first device's code";
    EXPECT_TRUE(SumsToZero(inquiry));
    const size_t afterInquiry = 2 + inquiry.size();
    EXPECT_EQ(Values(rx, afterInquiry, 2), (Bytes{0x46, 0x06})) << "selected; rate accepted";
    ASSERT_GT(rx.size(), afterInquiry + 1);
    const uint64_t switched = rx[afterInquiry + 1].start + 10 * 1042;

    // At 115200 bit/s: the confirmation, the inquiries, the state transition, the blank checks.
    const std::vector<UartFrame> fastTx = After(Decode(vcd, "TXD1", 115200), switched);
    EXPECT_EQ(Values(fastTx, 0, fastTx.size()),
              (Bytes{0x06, 0x25, 0x2A, 0x2B, 0x26, 0x40, 0x62, 0x4D}));
    const std::vector<UartFrame> fastRx = After(Decode(vcd, "RXD1", 115200), switched);
    const Bytes got = Values(fastRx, 0, fastRx.size());
    ASSERT_EQ(got.size(), 1u + 12 + 4 + 12 + 29 + 3) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0], 0x06);
    const std::vector<std::pair<size_t, Bytes>> replies{{1, {0x35, 0x09, 0x01}},
                                                        {13, {0x3A, 0x01}},
                                                        {17, {0x3B, 0x09, 0x01}},
                                                        {29, {0x36, 0x00, 0x19, 0xDD}}};
    const size_t lengths[] = {12, 4, 12, 29};
    for (size_t i = 0; i < replies.size(); ++i) {
        const auto& [at, head] = replies[i];
        const Bytes reply(got.begin() + at, got.begin() + at + lengths[i]);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + head.size()), head) << i;
        EXPECT_TRUE(SumsToZero(reply)) << i;
    }
    // The area layout as the program read it: user area, then data area.
    const Bytes layout(got.begin() + 33, got.begin() + 57);
    EXPECT_EQ(layout, (Bytes{0xFF, 0xFF, 0xE0, 0x00, 0, 0, 0x10, 0, 0, 0, 0, 2,
                             0x00, 0x10, 0x00, 0x00, 0, 0, 0x04, 0, 0, 0, 0, 2}));
    EXPECT_EQ(Bytes(got.end() - 3, got.end()), (Bytes{0x06, 0x06, 0x06}))
        << "ready, data area blank, user area blank";
}

}  // namespace
