// The operation list built from OpNames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/bringup.h"
#include "framework/driver.h"
#include "launch.h"

namespace {

struct SplitCase {
    std::string names;
    int count;
    std::vector<std::string> entries;  // from entry 1 on
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, BuildsUpperCasedEntriesAfterAuto) {
    char names[360] = {};
    std::memcpy(names, GetParam().names.data(), std::min<size_t>(GetParam().names.size(), 360));
    SplitOps(names);
    EXPECT_EQ(OpListCount, GetParam().count);
    EXPECT_STREQ(OpList[0], "AUTO");
    for (size_t i = 0; i < GetParam().entries.size(); ++i)
        EXPECT_EQ(std::string(OpList[i + 1]), GetParam().entries[i]) << "entry " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Names, Split,
    ::testing::Values(SplitCase{"", 2, {""}}, SplitCase{"Read,Program", 3, {"READ", "PROGRAM"}},
                      SplitCase{"Read,Program,", 4, {"READ", "PROGRAM", ""}},
                      // upper-casing stops at the first empty entry
                      SplitCase{"ReadId,,Erase", 4, {"READID", "", "Erase"}},
                      SplitCase{std::string(40, 'x'), 2, {std::string(31, 'X')}},
                      // 360 characters without an end: the last name is counted, not copied
                      SplitCase{std::string(200, 'a') + "," + std::string(159, 'b'),
                                3,
                                {std::string(31, 'A'), ""}}));

TEST(Split, MoreNamesThanTheListHoldsAreCut) {
    std::string names;
    for (int i = 0; i < 40; ++i) names += "N" + std::to_string(i) + ",";
    names.pop_back();
    char block[360] = {};
    std::memcpy(block, names.data(), names.size());
    SplitOps(block);
    EXPECT_EQ(OpListCount, kOpListSize);
    EXPECT_STREQ(OpList[31], "N30");
}

TEST(Tags, JoinModeWriteBackAndHardwareVersion) {
    struct Case {
        int mode, writeBack, hw;
        const char* tags;
    };
    for (const Case& c :
         {Case{1, 0, 0, "_m1_"}, Case{3, 1, 1, "_m2__er1__hv1_"}, Case{5, 0, 2, "_m5__hv2_"},
          Case{300, 1, 0, "_m300__er1_"}, Case{7, 0, 0, ""}}) {
        WorkMode = c.mode;
        WriteBack = c.writeBack;
        HwVersion = c.hw;
        char tags[32];
        BuildTags(tags, sizeof tags);
        EXPECT_STREQ(tags, c.tags) << "mode " << c.mode;
    }
    WorkMode = 0;
    WriteBack = 0;
    HwVersion = 0;
}

}  // namespace
