// The UART link's rate tolerance and the board's single-wire adapter.
#include <gtest/gtest.h>

#include "single_wire.h"
#include "uart1.h"

namespace sim {
namespace {

TEST(UartLink, ToleranceIsHalfABitOverTheLastSample) {
    // The last bit is sampled in its middle, 9.5 bits into a 10-bit frame, so half a bit of drift
    // is 0.5 / 9.5 = 0.0526. With 11 bits it is 0.5 / 10.5 = 0.0476.
    EXPECT_NEAR(UartRateTolerance(10), 0.0526, 0.0001);
    EXPECT_NEAR(UartRateTolerance(11), 0.0476, 0.0001) << "a parity bit leaves less room";
    struct Case {
        double sender, receiver;
        bool match;
    };
    // The difference is taken relative to the receiver's rate, so 1.052 passes and 1.053 does not.
    // A receiver rate of 0 matches nothing.
    for (const Case& c : {Case{250000, 240385, true},  // the code-only program's 3.8 %
                          Case{240385 * 1.052, 240385, true}, Case{240385 * 1.053, 240385, false},
                          Case{240385 * 0.948, 240385, true}, Case{240385 * 0.947, 240385, false},
                          Case{115200, 0, false}}) {
        EXPECT_EQ(UartRatesMatch(c.sender, c.receiver), c.match) << c.sender << " " << c.receiver;
    }
}

constexpr double kBaud = 115200;
const uint64_t kFrame = UartFrameNs({}, kBaud);

// Bytes are stamped with their end, so this one starts one kFrame before endNs.
UartByte ByteEnding(uint8_t value, uint64_t endNs) {
    return {value, endNs, kBaud};
}

TEST(SingleWireLine, BoardBytesCrossOnlyWhileItStaysHigh) {
    SingleWireLine line;
    line.Direction(true, 1000);
    line.FromBoard(ByteEnding(0x3A, 1000 + kFrame), {});
    line.FromBoard(ByteEnding(0x01, 1000 + 2 * kFrame), {});
    // Reported after both bytes were handed over, so the line has to judge a byte when Heard asks.
    // The first byte fills exactly the time from 1000 to 1000 + kFrame and counts.
    line.Direction(false, 1000 + kFrame + kFrame / 2);  // in the middle of the second byte
    UartByte b;
    UartFormat f;
    EXPECT_FALSE(line.Heard(1000 + kFrame - 1, b, f)) << "not before its stop bit ends";
    ASSERT_TRUE(line.Heard(1000 + 3 * kFrame, b, f));
    EXPECT_EQ(b.value, 0x3A);
    EXPECT_FALSE(line.Heard(1000 + 3 * kFrame, b, f)) << "the cut byte is lost";
}

TEST(SingleWireLine, TargetBytesOnlyWhileLineLow) {
    SingleWireLine line;
    line.Direction(true, 0);
    line.Direction(false, 5000);
    // The first byte starts at 4000, before the line goes low at 5000, and the second starts at
    // 6000.
    const UartByte early = ByteEnding(0x06, 4000 + kFrame), late = ByteEnding(0x06, 6000 + kFrame);
    EXPECT_FALSE(line.ReachesBoard(early, 10 * kFrame)) << "started while the board drove";
    EXPECT_TRUE(line.ReachesBoard(late, 10 * kFrame));
    // The same byte that just passed is now refused, as the turn falls in the middle of its frame.
    line.Direction(true, 6000 + kFrame / 2);
    EXPECT_FALSE(line.ReachesBoard(late, 10 * kFrame)) << "the board took the line back";
}

}  // namespace
}  // namespace sim
