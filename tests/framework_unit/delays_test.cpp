#include <gtest/gtest.h>

#include "framework/pins.h"
#include "sim.h"

namespace {

TEST(DelayUs, UnitCountFollowsTheCalibration) {
    const struct {
        int us;
        long units;
    } cases[] = {{-3, 0},  {0, 0},    {1, 1},     {9, 9},       {10, 11},
                 {14, 16}, {99, 113}, {100, 120}, {1000, 1200}, {12345, 14814}};
    for (const auto& c : cases) {
        EXPECT_EQ(DelayUnits(c.us), c.units) << c.us;
        const uint64_t before = sim::BusyUnitCount();
        DelayUs(c.us);
        EXPECT_EQ(sim::BusyUnitCount() - before, static_cast<uint64_t>(c.units)) << c.us;
    }
}

TEST(DelayMs, IsThatManyMillisecondDelays) {
    for (int ms : {-1, 0, 1, 7}) {
        const uint64_t before = sim::BusyUnitCount();
        DelayMs(ms);
        EXPECT_EQ(sim::BusyUnitCount() - before, static_cast<uint64_t>(ms > 0 ? ms * 1200 : 0));
    }
}

}  // namespace
