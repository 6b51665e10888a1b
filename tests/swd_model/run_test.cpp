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

// Code the debugger writes over code that ran before is the code that runs next.
TEST(RunModel, NewCodeAtTheSameAddressRuns) {
    Bench b;
    b.Write(kData, 0);
    b.Write(kCode, 0x31016801);      // ldr r1, [r0]; adds r1, #1
    b.Write(kCode + 4, 0xBE006001);  // str r1, [r0]; bkpt #0
    RunFrom(b, kCode, kData);
    b.now += 1000;
    b.Write(kCode, 0x31056801);  // ldr r1, [r0]; adds r1, #5
    RunFrom(b, kCode, kData);
    b.now += 1000;
    EXPECT_EQ(b.Read(kData), 6u);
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

namespace swdtest {
namespace {
using namespace sim::swd::scs;

// The IAP routine called as the ROM-IAP program calls it: the command block at 0x02000008,
// results at 0x02000030, the return trap at 0x02000020, the stack at 0x02000600.
class IapBench : public Bench {
  public:
    IapBench() : Bench(*sim::swd::FindPreset("m4-iap-512k")) { Write(kDhcsr, 0xA05F0003); }
    void SetReg(uint32_t reg, uint32_t value) {
        Write(kDcrdr, value);
        Write(kDcrsr, reg | 0x10000);
    }
    // The status; the routine's results stay at 0x02000034 and 0x02000038.
    uint32_t Call(std::initializer_list<uint32_t> command, uint32_t entry = 0x03000206,
                  uint32_t sp = 0x02000600) {
        uint32_t at = 0x02000008;
        for (uint32_t w : command) Write(at, w), at += 4;
        Write(0x02000020, 0xBEAABEAA);
        SetReg(0, 0x02000008);
        SetReg(1, 0x02000030);
        SetReg(14, 0x02000021);
        SetReg(13, sp);
        SetReg(15, entry);
        Write(kDhcsr, 0xA05F0001);
        now += 1'000'000'000;
        halted = Read(kDhcsr) & kSHalt;
        Write(kDhcsr, 0xA05F0003);
        return Read(0x02000030);
    }
    bool halted = false;
};

TEST(RunModel, IapCommandsAndTheirStatuses) {
    IapBench b;
    for (uint32_t i = 0; i < 64; ++i) b.Write(0x02000050 + 4 * i, 0x11110000 + i);
    EXPECT_EQ(b.Call({51, 0x100, 0x02000050, 256, 12000}), 9u) << "copy without a prepare";
    EXPECT_EQ(b.Call({50, 0, 15}), 0u);
    EXPECT_TRUE(b.halted) << "returned to the trap";
    EXPECT_EQ(b.Call({51, 0x104, 0x02000050, 256, 12000}), 3u) << "destination not 256-aligned";
    EXPECT_EQ(b.Call({51, 0x100, 0x02000050, 256, 12000}, 0x03000205), 0u) << "the Thumb entry";
    EXPECT_EQ(b.Read(0x100), 0x11110000u);
    EXPECT_EQ(b.Call({51, 0x100, 0x02000050, 256, 12000}), 9u) << "a prepare enables one write";
    EXPECT_EQ(b.Call({53, 0, 15}), 8u);
    EXPECT_EQ(b.Read(0x02000034), 0x100u) << "offset of the first written word";
    EXPECT_EQ(b.Read(0x02000038), 0x11110000u) << "its content";
    b.Write(0x02000050 + 8, 0);
    EXPECT_EQ(b.Call({56, 0x100, 0x02000050, 256}), 10u);
    EXPECT_EQ(b.Read(0x02000034), 8u) << "offset of the first difference";
    EXPECT_EQ(b.Call({53, 2, 1}), 7u) << "reversed sectors";
    EXPECT_EQ(b.Call({50, 0, 15}), 0u);
    EXPECT_EQ(b.Call({52, 0, 15, 12000}), 0u);
    EXPECT_EQ(b.Call({53, 0, 15}), 0u) << "erased";
}

// The routine pushes on the caller's stack: with an SP outside SRAM it faults and never
// returns to the trap.
TEST(RunModel, IapOnABadStackNeverReturns) {
    IapBench b;
    b.Write(0x02000030, 0xDEAD);
    EXPECT_EQ(b.Call({50, 0, 15}, 0x03000206, 0x10000000), 0xDEADu);
    EXPECT_FALSE(b.halted);
}

}  // namespace
}  // namespace swdtest
