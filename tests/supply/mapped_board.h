// The in-process supply and panel tests' board: its nodes made and its registers mapped once
// per suite, and the work mode put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board_run.h"
#include "framework/framework.h"
#include "sandbox_root.h"

class MappedBoard : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(InitDevNodes(), 1);
        ASSERT_EQ(MapHwRegs(), 1);
        InitGpio();
    }
    void TearDown() override { WorkMode = 0; }

    // What the supply model logged: a line per level and switch change.
    static std::string SupplyLog() { return boardrun::ReadFile(SupplyLogPath()); }
    static std::string SupplyLogPath() { return Root() + "/.board/supplies"; }
};
