// Entry into ICSP, the framing of SIX and REGOUT and the published wire minimums, driven bit by
// bit through the pin adaptor.
#include <gtest/gtest.h>

#include "icsp_host.h"

namespace icsptest {
namespace {

// What a connection reads back of a value through W0 and VISI.
uint16_t Echo(Host& h, uint16_t value) {
    h.LoadVisi(value);
    return h.Regout();
}

TEST(Entry, KeyOpensIcspAnotherLeavesTheChipSilent) {
    for (const uint32_t key : {kKey, 0x4D434850u, 0x4D434853u}) {
        Bench b;
        Host h(b);
        h.PowerOn();
        h.Enter(key);
        EXPECT_EQ(b.chip.InIcsp(), key == kKey) << std::hex << key;
        const uint16_t v = Echo(h, 0x1234);
        EXPECT_EQ(v, key == kKey ? 0x1234 : 0xFFFF) << "a silent chip leaves PGD floating";
        EXPECT_EQ(b.stats.six, key == kKey ? 3u : 0u);
        EXPECT_TRUE(b.reports.empty()) << b.reports.front();
    }
}

TEST(Entry, McLowAndPowerLossEndTheModeAndItsState) {
    Bench b;
    Host h(b);
    h.PowerOn();
    h.Enter();
    h.Six(MovLit(0x5A5A, 3));
    h.Six(MovToVisi(3));
    h.Mclr(0);
    EXPECT_FALSE(b.chip.InIcsp());
    h.Mclr(1);
    EXPECT_EQ(Echo(h, 7), 0xFFFF) << "MCLR rising without a key runs the chip, not ICSP";
    h.Enter();
    h.Six(MovToVisi(3));
    h.Six(kNop);
    EXPECT_EQ(h.Regout(), 0) << "W3 survived the reset";
    h.PowerOff();
    EXPECT_FALSE(b.chip.InIcsp());
}

// The first SIX after entry needs exactly five extra clocks; four or six misframe it.
TEST(Entry, FirstSixOnlyAfterExactlyFiveExtraClocks) {
    for (const int extra : {4, 5, 6}) {
        Bench b;
        Host h(b);
        h.PowerOn();
        h.Enter(kKey, extra);
        EXPECT_EQ(Echo(h, 0x0F0F) == 0x0F0F, extra == 5) << extra << " extra clocks";
        EXPECT_EQ(b.reports.empty(), extra == 5) << extra << " extra clocks";
    }
}

TEST(Regout, VisiLsbFirstChangingOnFallingEdges) {
    Bench b;
    Host h(b);
    h.PowerOn();
    h.Enter();
    h.LoadVisi(0x8001);
    // Command and idle clocks: the chip does not drive PGD until the eighth idle clock falls.
    h.RegoutCommand(7);
    h.lines.pgc = 1;
    h.Step();
    EXPECT_EQ(b.chip.PgdDrive(), -1);
    h.lines.pgc = 0;
    h.Step();
    EXPECT_EQ(b.chip.PgdDrive(), 1) << "bit 0 after the last idle clock";
    h.lines.pgd = -1;
    h.lines.direction = 0;
    h.Step();
    std::vector<int> bits;
    for (int i = 0; i < 16; ++i) {
        h.lines.pgc = 1;
        h.Step();
        bits.push_back(b.chip.PgdDrive());
        h.lines.pgc = 0;
        h.Step();
    }
    EXPECT_EQ(bits, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(b.chip.PgdDrive(), 1) << "the last bit is held";
    h.lines.pgd = 0;
    h.lines.direction = 1;
    h.Step();
    h.Clock();
    EXPECT_EQ(b.chip.PgdDrive(), -1) << "released at the next rising edge";
    EXPECT_EQ(b.pins.Contentions(), 0u) << "the hold is no contention";
}

// Each published minimum is refused when broken by a little and met by the programs' timing.
struct Minimum {
    const char* what;
    const char* preset;
    uint64_t edgeNs;       // between line changes
    uint64_t entryHoldNs;  // MCLR rising to the first clock
    bool enters;
};
const Minimum kMinimums[] = {
    {"both profiles at one access pair per edge", "a-22016", 200, 26 * kMs, true},
    {"", "b54-22016", 200, 26 * kMs, true},
    {"PGC high and low of 80 ns (profile A)", "a-22016", 60, 26 * kMs, false},
    {"40 ns suffice for profile B", "b54-22016", 60, 26 * kMs, true},
    {"PGC of 30 ns (profile B)", "b54-22016", 30, 26 * kMs, false},
    {"25 ms from MCLR to the first clock", "a-22016", 200, 5 * kMs, false},
    {"", "b54-22016", 200, 24 * kMs, false},
};

TEST(Entry, PublishedMinimumsAreRecordedAndRefused) {
    for (const Minimum& m : kMinimums) {
        Bench b(m.preset);
        Host h(b);
        h.edgeNs = m.edgeNs;
        h.PowerOn();
        h.Enter(kKey, 5, m.entryHoldNs);
        const uint16_t v = Echo(h, 0x4321);
        EXPECT_EQ(v == 0x4321, m.enters) << m.what << " " << m.preset;
        EXPECT_EQ(b.reports.empty(), m.enters) << m.what << " " << m.preset;
    }
}

TEST(Entry, ReservedCommandIsABreach) {
    Bench b;
    Host h(b);
    h.PowerOn();
    h.Enter();
    for (int bit : {0, 1, 0, 0}) h.Bit(bit);  // 0010
    EXPECT_FALSE(b.chip.InIcsp());
    ASSERT_EQ(b.reports.size(), 1u);
    EXPECT_EQ(b.reports[0], "reserved ICSP command 2");
}

}  // namespace
}  // namespace icsptest
