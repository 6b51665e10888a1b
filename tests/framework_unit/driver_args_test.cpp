#include <gtest/gtest.h>

#include "framework/driver.h"

namespace {

TEST(OpNumber, DecimalTextOrOneHexLetter) {
    const struct {
        const char* text;
        int op;
    } cases[] = {
        {"0", 0},   {"12", 12}, {"7x", 7}, {"B", 11}, {"b", 11}, {"F", 15},
        {"Bz", 11}, {"f3", 15}, {"G", -1}, {"g", -1}, {"", -1},  {"-1", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(OpNumber(c.text), c.op) << '"' << c.text << '"';
}

TEST(ApplyTags, ModeWriteBackAndHardwareVersion) {
    const struct {
        const char* tags;
        int mode, writeBack, hw;
    } cases[] = {
        {"_m1_", 1, 0, 0},
        {"_m2__er1__hv1_", 2, 1, 1},
        {"_m10_", 10, 0, 0},
        {"_m300__hv2_", 300, 0, 2},
        {"_m5__m1_", 1, 0, 0},  // looked up in a fixed order, not by
                                // position
        {"_hv1__hv2_", 0, 0, 1},
        {"nothing", 0, 0, 0},
    };
    for (const auto& c : cases) {
        WorkMode = WriteBack = HwVersion = 0;
        ApplyTags(c.tags);
        EXPECT_EQ(WorkMode, c.mode) << c.tags;
        EXPECT_EQ(WriteBack, c.writeBack) << c.tags;
        EXPECT_EQ(HwVersion, c.hw) << c.tags;
    }
}

TEST(OpCount, CountsRecordsBeforeTheEndMark) {
    EXPECT_EQ(OpCount(), 3);
}

TEST(RemoteMode, OnlyTheModesThatMoveDataOverTheLink) {
    for (int mode : {0, 1, 2, 3, 4, 5, 10, 300}) {
        WorkMode = mode;
        EXPECT_EQ(RemoteMode(), mode == 1 || mode == 4 || mode == 300) << mode;
    }
    WorkMode = 0;
}

}  // namespace
