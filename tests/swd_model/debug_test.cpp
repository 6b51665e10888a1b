// The Cortex-M debug core behind the MEM-AP: halt, reset and vector catch, register transfer.
#include <gtest/gtest.h>

#include "sector_flash.h"
#include "wire_host.h"

namespace swdtest {
namespace {
using namespace sim::swd::scs;

constexpr uint32_t kHaltedMask = kSHalt | kCHalt | kCDebugEn;

TEST(DebugCore, HaltNeedsTheKeyAndDebugEnable) {
    Bench b;
    EXPECT_EQ(b.Read(kDhcsr) & kSResetSt, kSResetSt) << "power-on reset is reported once";
    EXPECT_EQ(b.Read(kDhcsr) & kSResetSt, 0u);
    b.Write(kDhcsr, 0x00000003);
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, 0u) << "no key";
    b.Write(kDhcsr, 0xA05F0002);
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, 0u) << "C_HALT without C_DEBUGEN";
    b.Write(kDhcsr, 0xA05F0003);
    EXPECT_EQ(b.Read(kDhcsr) & kHaltedMask, kHaltedMask);
    b.Write(kDhcsr, 0xA05F0001);
    const uint32_t resumed = b.Read(kDhcsr);
    EXPECT_EQ(resumed & kSHalt, 0u);
    EXPECT_EQ(resumed & kSRetire, kSRetire);
}

TEST(DebugCore, RefusedHaltNeverShowsSHalt) {
    Bench b(*FindPreset(kDefaultPreset), TargetFaults{.haltRefused = true});
    b.Write(kDhcsr, 0xA05F0003);
    EXPECT_EQ(b.Read(kDhcsr) & kHaltedMask, kCHalt | kCDebugEn);
}

TEST(DebugCore, ResetsStopAtVectorWithCatch) {
    Bench b;
    // A vector table in flash: initial SP and reset handler.
    const SectorFlashStore& store = b.Store();
    const uint8_t table[8] = {0x00, 0x10, 0x00, 0x20, 0x41, 0x01, 0x00, 0x08};
    std::copy(table, table + 8, store.Flash().begin());

    b.target.SetResetLine(true);
    EXPECT_FALSE(b.Soc().Write(0x20000000, 4, 1, b.now).ok) << "system bus held in reset";
    b.Write(kDhcsr, 0xA05F0001);
    b.Write(kDemcr, 0x01000511);
    b.target.SetResetLine(false);
    EXPECT_EQ(b.Read(kDhcsr) & (kSHalt | kSResetSt), kSHalt | kSResetSt);

    b.Write(kDhcsr, 0xA05F0001);  // run
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, 0u);
    b.Write(kAircr, 0x00000004);
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, 0u) << "AIRCR without its key";
    b.Write(kAircr, 0x05FA0004);
    EXPECT_EQ(b.Read(kDhcsr) & (kSHalt | kSResetSt), kSHalt | kSResetSt);

    b.Write(kDcrsr, 15);  // read PC
    EXPECT_EQ(b.Read(kDhcsr) & kSRegRdy, kSRegRdy);
    EXPECT_EQ(b.Read(kDcrdr), 0x08000140u);
    b.Write(kDcrsr, 13);
    EXPECT_EQ(b.Read(kDcrdr), 0x20001000u);
    b.Write(kDcrdr, 0x1234);
    b.Write(kDcrsr, 0x10000 | 2);  // write r2
    b.Write(kDcrsr, 2);
    EXPECT_EQ(b.Read(kDcrdr), 0x1234u);
}

// VECTRESET restarts the core alone: it stops at the reset vector, and the flash controller
// keeps its unlocked control register.
TEST(DebugCore, VectResetKeepsTheSystem) {
    Bench b;
    b.Write(flashreg::kBase + flashreg::kKeyr, flashreg::kKey1);
    b.Write(flashreg::kBase + flashreg::kKeyr, flashreg::kKey2);
    b.Write(kDhcsr, 0xA05F0001);
    b.Write(kDemcr, 0x01000001);
    b.Write(kAircr, 0x05FA0001);
    EXPECT_EQ(b.Read(kDhcsr) & kSHalt, kSHalt) << "vector catch";
    EXPECT_EQ(b.Read(flashreg::kBase + flashreg::kCr) & flashreg::kCrLock, 0u);
}

// The breakpoint and watchpoint units of each core type, as OpenOCD reads their sizes: code and
// literal comparators from FP_CTRL, the FPB's revision, DWT comparators from DWT_CTRL.
TEST(DebugUnits, SizedByCoreType) {
    const struct {
        const char* core;
        uint32_t cpuid;
        int code, literal, revision, dwt;
        bool remap;
    } cases[] = {
        {"Cortex-M0", 0x410CC200, 4, 0, 0, 2, false}, {"Cortex-M0+", 0x410CC601, 4, 0, 0, 2, false},
        {"Cortex-M3", 0x412FC231, 6, 2, 0, 4, true},  {"Cortex-M4", 0x410FC241, 6, 2, 0, 4, true},
        {"Cortex-M7", 0x411FC270, 8, 0, 1, 4, false}, {"unknown", 0x41000000, 0, 0, 0, 0, false},
    };
    using namespace dbgunit;
    for (const auto& c : cases) {
        DebugUnits u(c.cpuid);
        const uint32_t fp = u.Read(kFpbBase + kFpCtrl);
        EXPECT_EQ(int(((fp >> 8) & 0x70) | ((fp >> 4) & 0xF)), c.code) << c.core;
        EXPECT_EQ(int((fp >> 8) & 0xF), c.literal) << c.core;
        EXPECT_EQ(int(fp >> 28), c.revision) << c.core;
        EXPECT_EQ(int(u.Read(kDwtBase + kDwtCtrl) >> 28), c.dwt) << c.core;
        EXPECT_EQ((u.Read(kFpbBase + kFpRemap) >> 29) & 1, c.remap ? 1u : 0u) << c.core;

        u.Write(kFpbBase + kFpCtrl, kFpEnable);
        EXPECT_EQ(u.Read(kFpbBase + kFpCtrl) & kFpEnable, 0u) << c.core << ": no key";
        u.Write(kFpbBase + kFpCtrl, kFpEnable | kFpKey);
        EXPECT_EQ(u.Read(kFpbBase + kFpCtrl) & kFpEnable, c.code ? 1u : 0u) << c.core;
        // The last comparator of each unit keeps a value, the one after it is not there.
        const uint32_t lastFp = kFpbBase + kFpComp0 + 4 * (c.code + c.literal - 1);
        const uint32_t lastDwt = kDwtBase + kDwtComp0 + 16 * (c.dwt - 1);
        for (uint32_t reg : {lastFp, lastDwt}) {
            u.Write(reg, 0x08000101);
            u.Write(reg + (reg == lastFp ? 4 : 16), 0x08000101);
        }
        EXPECT_EQ(u.Read(lastFp), c.code ? 0x08000101u : 0u) << c.core;
        EXPECT_EQ(u.Read(lastFp + 4), 0u) << c.core;
        EXPECT_EQ(u.Read(lastDwt), c.dwt ? 0x08000101u : 0u) << c.core;
        EXPECT_EQ(u.Read(lastDwt + 16), 0u) << c.core;
        u.Reset();
        EXPECT_EQ(u.Read(kFpbBase + kFpCtrl) & kFpEnable, 0u) << c.core << ": power-on reset";
    }
}

// The chip's presets reach their core type's units through the bus: FP_CTRL of an M4 and an M7.
TEST(DebugUnits, OnTheChipsBus) {
    for (const auto& [preset, fpCtrl] :
         {std::pair{"m4-dual-2m", 0x260u}, {"m7-single-1m", 0x10000080u}}) {
        Bench b(*FindPreset(preset));
        EXPECT_EQ(b.Read(dbgunit::kFpbBase), fpCtrl) << preset;
        EXPECT_EQ(b.Read(dbgunit::kDwtBase) >> 28, 4u) << preset;
    }
}

TEST(DebugCore, SystemResetRelocksFlashKeepsSram) {
    Bench b;
    b.Write(0x20000010, 0xCAFEF00D);
    b.Write(flashreg::kBase + flashreg::kKeyr, flashreg::kKey1);
    b.Write(flashreg::kBase + flashreg::kKeyr, flashreg::kKey2);
    EXPECT_EQ(b.Read(flashreg::kBase + flashreg::kCr) & flashreg::kCrLock, 0u);
    b.Write(kAircr, 0x05FA0004);
    EXPECT_EQ(b.Read(flashreg::kBase + flashreg::kCr) & flashreg::kCrLock, flashreg::kCrLock);
    EXPECT_EQ(b.Read(0x20000010), 0xCAFEF00Du);
    b.PowerCycle();
    EXPECT_EQ(b.Read(0x20000010), 0u) << "SRAM does not survive the supply";
}

}  // namespace
}  // namespace swdtest
