// Triggered mass production of a project whose count has run out: "PRJ LOCKED" and back to the
// MASS PRODUCTION menu without waiting for a device. (A selection refuses such a project, so
// only a call with the count at 0 in memory reaches this screen.)
#include "mass_trigger.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "board_state.h"
#include "external_inputs.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "front_panel.h"
#include "platform.h"
#include "sim.h"

namespace {

void DescribeBoard(const std::string& line) {
    std::ofstream(plat::HostPath("/.board/board.conf"), std::ios::app) << line << "\n";
}

TEST(MassProductionEntry, LockedCountReturnsWithoutWaiting) {
    ASSERT_EQ(InitDevNodes(), 1);
    ASSERT_EQ(MapHwRegs(), 1);
    InitGpio();
    LcdClear();
    sim::SetSocket(sim::Root(), true);  // a device in place would be run
    DescribeBoard("time.scale = 0.1");  // the screen's 3 s pause long enough to be seen
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::snprintf(ProjectName, sizeof ProjectName, "locked.prj");
        PrjInf.CountLeft = 0;
        WorkMode = 2;
        MassProduction();
        _exit(0);
    }
    bool locked = false;
    for (int waited = 0; !locked && waited < 3000; waited += 2) {
        locked = sim::LcdLines(sim::State().lcd)[3] == "PRJ LOCKED          ";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int status = -1;
    for (int waited = 0; waited < 3000 && waitpid(child, &status, WNOHANG) != child; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DescribeBoard("time.scale = 0");
    sim::SetSocket(sim::Root(), false);
    EXPECT_TRUE(locked);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it returned";
    const auto lines = sim::LcdLines(sim::State().lcd);
    EXPECT_EQ(lines[0], "  MASS PRODUCTION   ");
    EXPECT_EQ(lines[2], "1:IO TRIGGER        ");
    EXPECT_EQ(lines[3], "                    ");
}

}  // namespace
