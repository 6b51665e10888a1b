// The core's run model: code in SRAM runs when the debugger resumes the core, in simulated
// time, until a BKPT halts it; a loop runs on until the debugger halts it.
#include <gtest/gtest.h>

#include "wire_host.h"

namespace swdtest {
namespace {
using namespace sim::swd::scs;

constexpr uint32_t kCode = 0x20000000, kData = 0x20000100;

// The core halted, R0 and PC set through DCRDR/DCRSR, then resumed.
void RunFrom(Bench& b, uint32_t pc, uint32_t r0) {
    b.Write(kDhcsr, 0xA05F0003);
    for (auto [reg, value] : {std::pair{0u, r0}, std::pair{15u, pc}}) {
        b.Write(kDcrdr, value);
        b.Write(kDcrsr, reg | 0x10000);
    }
    b.Write(kDhcsr, 0xA05F0001);
}

TEST(RunModel, CodeRunsToItsBreakpointInSimulatedTime) {
    Bench b;
    // ldr r1, [r0]; adds r1, #1; str r1, [r0]; bkpt #0
    b.Write(kCode, 0x31016801);
    b.Write(kCode + 4, 0xBE006001);
    b.Write(kData, 41);
    b.Read(kDfsr);
    b.Write(kDfsr, 0x1F);
    RunFrom(b, kCode, kData);
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, 0u) << "halted before its instructions took their time";
    b.now += 1000;
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, kSHalt);
    EXPECT_EQ(b.Read(kDfsr) & 2u, 2u) << "DFSR BKPT";
    EXPECT_EQ(b.Read(kData), 42u);
    b.Write(kDcrsr, 15);
    EXPECT_EQ(b.Read(kDcrdr), kCode + 6) << "stopped at the BKPT";
}

TEST(RunModel, ALoopRunsUntilTheDebuggerHaltsIt) {
    Bench b;
    b.Write(kCode, 0xE7FEE7FE);  // b .
    RunFrom(b, kCode, 0);
    b.now += 100'000'000;
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, 0u);
    b.Write(kDhcsr, 0xA05F0003);
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, kSHalt);
}

}  // namespace
}  // namespace swdtest
