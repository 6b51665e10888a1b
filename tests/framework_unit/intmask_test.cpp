#include "framework/intmask.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "framework/driver.h"
#include "framework/jobdata.h"
#include "framework/regs.h"
#include "framework/windows.h"
#include "memory_window.h"
#include "platform.h"

namespace {

// Bits of INTMSK that belong to others: masking must leave them as they are.
constexpr uint32_t kOthers = 0x80000011;
constexpr uint32_t kTimer = regs::INTMSK_TIMER4, kLan = regs::INTMSK_EINT8_23;

TEST(TargetInterruptMask, SetsTheModesBitsWhileItLives) {
    const struct {
        int mode;
        uint32_t before, during, after;
    } cases[] = {
        {0, kOthers, kOthers | kTimer, kOthers},
        {1, kOthers, kOthers | kTimer, kOthers},
        {2, kOthers, kOthers | kTimer, kOthers},
        {10, kOthers, kOthers | kTimer, kOthers},
        {300, kOthers, kOthers | kTimer, kOthers},
        {4, kOthers, kOthers | kTimer | kLan, kOthers},
        {5, kOthers, kOthers | kTimer | kLan, kOthers},
        // Outside the LAN modes bit 0x20 is not this program's: it stays as it was.
        {2, kOthers | kLan, kOthers | kTimer | kLan, kOthers | kLan},
        // Its bits are cleared afterwards even when they were set before.
        {5, kOthers | kTimer, kOthers | kTimer | kLan, kOthers},
    };
    for (const auto& c : cases) {
        MemoryWindow intc{GIntCtlAddr, regs::PHYS_INTCTL, regs::WINDOW_SIZE};
        intc.SetReg32(regs::INTMSK, c.before);
        WorkMode = c.mode;
        {
            TargetInterruptMask masked;
            EXPECT_EQ(intc.Reg32(regs::INTMSK), c.during) << "mode " << c.mode;
        }
        EXPECT_EQ(intc.Reg32(regs::INTMSK), c.after) << "mode " << c.mode;
        EXPECT_EQ(intc.Reg32(regs::INTPND), 0u) << "only INTMSK is written";
    }
    WorkMode = 0;
}

// A failing exchange ends the process inside the mask; the bits stay for the control program's
// reset. The sim board's window is shared, so the parent sees what the ended child left.
TEST(TargetInterruptMask, FailExitLeavesTheBitsSet) {
    const plat::RegWindow saved = GIntCtlAddr;
    const int mem = plat::Open("/dev/mem", O_RDWR);
    ASSERT_GE(mem, 0);
    GIntCtlAddr = plat::MapWindow(mem, regs::PHYS_INTCTL, regs::WINDOW_SIZE);
    ASSERT_TRUE(GIntCtlAddr);
    GIntCtlAddr.Write32(regs::INTMSK, kOthers);
    EXPECT_EXIT(
        {
            WorkMode = 4;
            TargetInterruptMask masked;
            FailExit(1, 2, 3);
        },
        ::testing::ExitedWithCode(kExitFailure), "");
    EXPECT_EQ(GIntCtlAddr.Read32(regs::INTMSK), kOthers | kTimer | kLan);
    GIntCtlAddr = saved;
    plat::Close(mem);
}

}  // namespace
