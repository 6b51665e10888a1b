// The pin adaptor between the board's lines and the chip: who reaches PGD, the floating level,
// and contention at latching edges.
#include <gtest/gtest.h>

#include "icsp_host.h"

namespace icsptest {
namespace {

TEST(Pins, NobodyDrivingLeavesTheFloatingLevel) {
    for (const int level : {0, 1}) {
        Bench b("a-22016", {}, level);
        Host h(b);
        h.PowerOn();
        h.lines.pgd = -1;
        h.lines.direction = 0;
        h.Step();
        EXPECT_EQ(b.pins.PgdToBoard(), level);
        h.lines.pgd = 1 - level;
        h.lines.direction = 1;
        h.Step();
        EXPECT_EQ(b.pins.PgdToBoard(), level) << "the board's own drive does not reach pin 5";
    }
}

// The board driving PGD against the chip's REGOUT at rising edges: once per edge, and only
// while the direction line lets the programmer's level through.
TEST(Pins, ContentionAtLatchingEdgesOnly) {
    for (const bool directionSet : {false, true}) {
        Bench b;
        Host h(b);
        h.PowerOn();
        h.Enter();
        h.LoadVisi(0xFFFF);
        h.RegoutCommand(8);
        h.lines.direction = directionSet ? 1 : 0;  // pin 5 stays an output driving 0
        h.Step();
        for (int i = 0; i < 16; ++i) h.Clock();
        EXPECT_EQ(b.pins.Contentions(), directionSet ? 16u : 0u);
    }
}

TEST(Pins, UnpoweredChipNeitherListensNorDrives) {
    Bench b;
    Host h(b);
    h.Enter();
    EXPECT_FALSE(b.chip.InIcsp());
    EXPECT_EQ(b.stats.entries, 0u);
    h.PowerOn();
    h.Enter();
    EXPECT_TRUE(b.chip.InIcsp());
}

}  // namespace
}  // namespace icsptest
