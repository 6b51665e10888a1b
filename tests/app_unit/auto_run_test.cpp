// The production AUTO run, called directly (its callers come with the production modes): the
// count written back, the serial number stepped after a good run, and the end of the control
// program on the run that uses the last count, which does not step the number.
#include "auto_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "board_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "front_panel.h"
#include "platform.h"
#include "prjbuild.h"
#include "serial_number.h"
#include "store.h"

namespace {

using prjbuild::Bytes;

constexpr char kRecord[] = "0 10 00 00 01 FF";

struct AutoCase {
    const char* name;
    int32_t countLeft;
    const char* end;  // the program's last shell line
    bool exits;       // the control program ends (PRJ LOCK)
    int result;
    int32_t countAfter;
    const char* recordAfter;
    const char* line4;
};

void PrintTo(const AutoCase& c, std::ostream* os) {
    *os << c.name;
}

class AutoRunOf : public ::testing::TestWithParam<AutoCase> {
  protected:
    void SetUp() override {
        ASSERT_EQ(InitDevNodes(), 1);
        ASSERT_EQ(MapHwRegs(), 1);
        InitGpio();
        prjbuild::Project p;
        p.param = prjbuild::MakeParam({.deviceName = "AUTO", .opNames = "Program"});
        p.param.SnEnable = 1;
        p.algo = Bytes(16, 0);
        p.buffers.push_back(Bytes(64, 0xEE));
        p.snRecord = Bytes(kRecord, kRecord + std::strlen(kRecord));
        p.snStart = 0x10;
        p.snEnd = 0x13;
        p.snStep = 1;
        p.snFormat = 1;
        p.countLeft = GetParam().countLeft;
        file_ = prjbuild::Build(p);
        prjbuild::WriteFile(plat::HostPath("/tmp/mmc/auto.prj"), file_);
        std::ofstream(plat::HostPath("/tmp/algo"), std::ios::trunc) << "#!/bin/sh\n"
                                                                    << GetParam().end << "\n";
        plat::System("chmod 755 /tmp/algo");
        std::snprintf(ProjectName, sizeof ProjectName, "auto.prj");
        WorkMode = 2;
        ASSERT_GT(OpenSelectedPrj(), 0);
        ClosePrjFile();
        SnValueOffset = LoadSn(0);
        ASSERT_EQ(SnValueOffset, 5);
        LcdClear();
    }
    void TearDown() override { WorkMode = 0; }

    // The count and the record as the file holds them now.
    std::pair<int32_t, std::string> Stored() const {
        const Bytes now = prjbuild::ReadFile(plat::HostPath("/tmp/mmc/auto.prj"));
        const PrjInfo info = prjbuild::InfoOf(now);
        return {info.CountLeft,
                std::string(now.begin() + info.SnOffset, now.begin() + info.SnOffset + info.SnLen)};
    }
    Bytes file_;
};

TEST_P(AutoRunOf, CountsAndSteps) {
    const AutoCase& c = GetParam();
    if (c.exits) {
        EXPECT_EXIT(AutoRun(), ::testing::ExitedWithCode(0), "");
    } else {
        EXPECT_EQ(AutoRun(), c.result);
    }
    const auto [count, record] = Stored();
    EXPECT_EQ(count, c.countAfter);
    EXPECT_EQ(record, c.recordAfter);
    EXPECT_EQ(sim::LcdLines(sim::State().lcd)[3], c.line4);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AutoRunOf,
    ::testing::Values(
        AutoCase{"Good", 5, "exit 5", false, 1, 4, "0 10 00 00 02 00", "LEFT:4              "},
        AutoCase{"Unlimited", -1, "exit 5", false, 1, -1, "0 10 00 00 02 00",
                 "                    "},
        AutoCase{"Failed", 1, "echo 0:ABCDEF-0001-0002 > \"$BOARD_SIM_ROOT/tmp/failinfo\"; exit 1",
                 false, -1, 1, kRecord, "ABCDEF-0001-0002    "},
        AutoCase{"LastGood", 1, "exit 5", true, 1, 0, kRecord, "PRJ LOCK            "},
        AutoCase{"LastCancelled", 1, "kill -KILL $$", true, 2, 0, kRecord, "PRJ LOCK            "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
