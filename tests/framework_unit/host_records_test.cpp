#include <gtest/gtest.h>

#include <string>

#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/jobdata.h"
#include "link_pair.h"

namespace {

class HostRecords : public ::testing::Test {
  protected:
    LinkPair pc;
    void SetUp() override { WorkMode = 1; }
    void TearDown() override { WorkMode = 0; }
};

TEST_F(HostRecords, TextIsCutTo39CharsAndByte47IsZero) {
    SendText(std::string(100, 'x').c_str());
    auto rec = pc.Record();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Code, kMsgText);
    EXPECT_EQ(rec->Value, 0);
    EXPECT_EQ(std::string(rec->Text), std::string(39, 'x'));

    MsgRecord full{};
    full.Code = kMsgDone;
    std::memset(full.Text, 'y', sizeof full.Text);
    SendMsg(full);
    rec = pc.Record();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Text[39], 0);
    EXPECT_EQ(rec->Text[38], 'y');
}

TEST_F(HostRecords, RecordsOnlyInModeOneDataOnUsbUnlessLan) {
    const uint8_t block[3] = {1, 2, 3};
    for (int mode : {0, 2, 10, 300}) {
        WorkMode = mode;
        SendMsg(MakeMsg(kMsgOpStart, 1, "1"));
        SendText("hello");
        EXPECT_FALSE(pc.Record()) << "mode " << mode;
        EXPECT_EQ(WriteDat(block, 3), 3) << mode;
        EXPECT_EQ(pc.Data().size(), 3u) << mode;
    }
}

TEST_F(HostRecords, ProgressReportsEachNewFivePercentStepOnce) {
    ProgressStep = 0;
    const struct {
        int done, total;
        int percent;  // -1: nothing sent
    } steps[] = {{1, 1000, -1},     {50, 1000, 5},    {60, 1000, -1}, {999, 1000, 95},
                 {1000, 1000, 100}, {5000, 1000, -1}, {3, 0, -1},     {0, 7, 0}};
    for (const auto& s : steps) {
        Progress(s.done, s.total);
        const auto rec = pc.Record();
        if (s.percent < 0) {
            EXPECT_FALSE(rec) << s.done << '/' << s.total;
            continue;
        }
        ASSERT_TRUE(rec) << s.done << '/' << s.total;
        EXPECT_EQ(rec->Code, kMsgProgress);
        EXPECT_EQ(rec->Value, s.percent);
        EXPECT_STREQ(rec->Text, "");
    }
}

}  // namespace
