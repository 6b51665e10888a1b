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
    Bench b(*FindPreset(kDefaultPreset), TargetFaults{{}, true});
    b.Write(kDhcsr, 0xA05F0003);
    EXPECT_EQ(b.Read(kDhcsr) & kHaltedMask, kCHalt | kCDebugEn);
}

TEST(DebugCore, ResetLineAndAircrResetStopAtTheResetVectorWithVectorCatch) {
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

TEST(DebugCore, SystemResetRelocksTheFlashControllerAndKeepsSram) {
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
