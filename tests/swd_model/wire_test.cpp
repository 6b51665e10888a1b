// The SW-DP at the wire level and its registers, driven bit by bit.
#include <gtest/gtest.h>

#include "wire_host.h"

namespace swdtest {
namespace {

constexpr int kOk = 1, kWait = 2, kFault = 4, kSilent = 7;

TEST(SwdWire, AnswersOnlyAfterSwitchSequenceAndLineReset) {
    Bench b;
    WireHost host(b);
    uint32_t v = 0;
    host.LineReset();
    EXPECT_EQ(host.DpRead(0, v), kSilent) << "still in JTAG";
    host.Send(~0ull, 60);
    host.Send(0xE79E, 16);
    EXPECT_EQ(host.DpRead(0, v), kSilent) << "no line reset after the switch";
    host.LineReset();
    ASSERT_EQ(host.DpRead(0, v), kOk);
    EXPECT_EQ(v, b.target.Chip().dpidr);
    EXPECT_TRUE(host.parityOk);
}

TEST(SwdWire, SwitchSequenceWithoutLeadingResetIsIgnored) {
    Bench b;
    WireHost host(b);
    uint32_t v = 0;
    host.Send(0, 8);
    host.Send(~0ull, 20);
    host.Send(0xE79E, 16);
    host.LineReset();
    EXPECT_EQ(host.DpRead(0, v), kSilent);
}

TEST(SwdWire, AfterALineResetOnlyTheIdcodeReadIsAnswered) {
    Bench b;
    WireHost host(b);
    uint32_t v = 0;
    host.SwitchToSwd();
    EXPECT_EQ(host.DpRead(4, v), kSilent);
    host.LineReset();
    EXPECT_EQ(host.DpRead(0, v), kOk);
    EXPECT_EQ(host.DpRead(4, v), kOk);
}

TEST(SwdWire, BadHeaderParityIsNotAnsweredUntilALineReset) {
    Bench b;
    WireHost host(b);
    uint32_t v = 0;
    host.SwitchToSwd();
    host.DpRead(0, v);
    host.Send(0b10000101, 8);  // DP read of IDCODE with the parity bit cleared
    host.Clock({});
    EXPECT_EQ(host.Sample(), 1) << "line must stay released";
    host.Send(0, 40);
    EXPECT_EQ(host.DpRead(0, v), kSilent);
    host.LineReset();
    EXPECT_EQ(host.DpRead(0, v), kOk);
}

TEST(SwdWire, PowerUpRequestsAreAcknowledged) {
    struct Case {
        const char* what;
        TargetFaults faults;
        uint32_t expected;
    } cases[] = {
        {"normal", {}, 0xF0000000},
        {"acknowledge refused", {.dp = {.powerUpRefused = true}}, 0x50000000},
        {"stale READOK", {.dp = {.staleReadOk = true}}, 0xF0000040},
    };
    for (const auto& c : cases) {
        Bench b(*FindPreset(kDefaultPreset), c.faults);
        WireHost host(b);
        host.SwitchToSwd();
        uint32_t v = 0;
        host.DpRead(0, v);
        ASSERT_EQ(host.DpWrite(4, 0x50000000), kOk) << c.what;
        ASSERT_EQ(host.DpRead(4, v), kOk) << c.what;
        EXPECT_EQ(v, c.expected) << c.what;
    }
}

// ADIv5: the AP needs the debug power domain, a memory access through it the system's too.
TEST(SwdWire, MemoryAccessNeedsBothPowerUps) {
    const struct {
        const char* what;
        uint32_t request;
        int apRegister;  // the ACK of an AP register write (TAR)
        bool memory;     // a word written through DRW reads back
    } cases[] = {
        {"both", 0x50000000, kOk, true},
        {"debug only", 0x10000000, kOk, false},
        {"system only", 0x40000000, kFault, false},
    };
    for (const auto& c : cases) {
        Bench b;
        WireHost host(b);
        host.SwitchToSwd();
        uint32_t v = 0, ctrl = 0;
        host.DpRead(0, v);
        ASSERT_EQ(host.DpWrite(4, c.request), kOk) << c.what;
        EXPECT_EQ(host.ApWrite(0x04, 0x20000100), c.apRegister) << c.what;
        host.DpWrite(0, 0x1E);
        host.ApWrite(0x00, 0x23000002);
        host.ApWrite(0x0C, 0xC0FFEE00);
        host.DpRead(4, ctrl);
        EXPECT_EQ((ctrl & 0x20) == 0, c.memory) << c.what << ": STICKYERR after the DRW write";
        EXPECT_EQ(b.Read(0x20000100) == 0xC0FFEE00u, c.memory) << c.what;
    }
}

// A posted read that the bus answers with an error: the transfer itself is acknowledged (it
// returns the previous read's value), but READOK stays clear and STICKYERR is set.
TEST(SwdWire, PostedBusErrorLeavesReadOkClear) {
    Bench b;
    WireHost host(b);
    host.Connect();
    uint32_t v = 0, ctrl = 0;
    ASSERT_EQ(host.ApWrite(0x04, 0x70000000), kOk);  // nothing there
    ASSERT_EQ(host.ApRead(0x0C, v), kOk);
    ASSERT_EQ(host.DpRead(4, ctrl), kOk);
    EXPECT_EQ(ctrl & 0x60, 0x20u) << "STICKYERR without READOK";
    host.DpWrite(0, 0x1E);
    ASSERT_EQ(host.ApWrite(0x04, 0x20000000), kOk);
    ASSERT_EQ(host.ApRead(0x0C, v), kOk);
    host.DpRead(4, ctrl);
    EXPECT_EQ(ctrl & 0x60, 0x40u) << "READOK after a read the bus took";
}

TEST(SwdWire, ApReadsArePostedAndBankedThroughSelect) {
    Bench b;
    WireHost host(b);
    host.Connect();
    uint32_t first = 1, second = 0, buffered = 0;
    ASSERT_EQ(host.DpWrite(8, 0xF0), kOk);
    ASSERT_EQ(host.ApRead(0x0C, first), kOk);  // IDR in bank 0xF
    ASSERT_EQ(host.ApRead(0x0C, second), kOk);
    ASSERT_EQ(host.DpRead(0x0C, buffered), kOk);
    EXPECT_EQ(first, 0u) << "the first read returns the previous (none)";
    EXPECT_EQ(second, b.target.Chip().apIdr);
    EXPECT_EQ(buffered, b.target.Chip().apIdr);
    uint32_t ctrl = 0;
    host.DpRead(4, ctrl);
    EXPECT_EQ(ctrl & 0x40, 0x40u) << "READOK after an OK AP read";
}

TEST(SwdWire, StickyErrorsFaultUntilAborted) {
    Bench b;
    WireHost host(b);
    host.Connect();
    uint32_t v = 0, ctrl = 0;
    ASSERT_EQ(host.Write32(0x70000000, 1), kOk) << "the bus error shows on the next access";
    EXPECT_EQ(host.ApRead(0x0C, v), kFault);
    EXPECT_EQ(host.DpWrite(8, 0), kFault) << "SELECT is refused too";
    ASSERT_EQ(host.DpRead(4, ctrl), kOk);
    EXPECT_EQ(ctrl & 0x20, 0x20u);  // STICKYERR
    ASSERT_EQ(host.DpWrite(0, 0x1E), kOk);
    EXPECT_EQ(host.ApRead(0x04, v), kOk);

    host.wrongParity = true;
    ASSERT_EQ(host.DpWrite(8, 0xF0), kOk);
    host.wrongParity = false;
    host.DpRead(4, ctrl);
    EXPECT_EQ(ctrl & 0x80, 0x80u) << "WDATAERR";
    EXPECT_EQ(host.ApRead(0x04, v), kFault);
    host.DpWrite(0, 0x1E);
    ASSERT_EQ(host.ApRead(0x04, v), kOk);
    host.DpRead(0x0C, v);
    EXPECT_EQ(v, 0x70000000u) << "the SELECT write with bad parity was dropped: still bank 0";
}

TEST(SwdWire, ApAccessWaitsWhileTheBusStalls) {
    ChipPreset slow = *FindPreset(kDefaultPreset);
    slow.flash.wordProgramNs = 200'000;
    Bench b(slow);
    WireHost host(b);
    host.Connect();
    ASSERT_EQ(host.Write32(0x40023C04, 0x45670123), kOk);
    ASSERT_EQ(host.Write32(0x40023C04, 0xCDEF89AB), kOk);
    ASSERT_EQ(host.Write32(0x40023C10, 0x00000201), kOk);
    ASSERT_EQ(host.Write32(0x08000000, 0x11111111), kOk);
    uint32_t v = 0;
    EXPECT_EQ(host.Write32(0x08000004, 0x22222222), kOk) << "TAR is taken, the data stalls";
    EXPECT_EQ(host.ApWrite(0x04, 0x08000008), kWait);
    EXPECT_EQ(host.DpRead(0x0C, v), kWait);
    int waits = 0;
    while (host.ApWrite(0x04, 0x08000000) == kWait) ++waits;
    // A WAIT costs 13 clocks (6.5 us) on this host; the stall is most of the 200 us word.
    EXPECT_GT(waits, 20);
    EXPECT_LT(waits, 32);
    EXPECT_EQ(host.Read32(0x08000004), 0x22222222u);
}

TEST(SwdWire, ConstantWaitFaultAnswersEveryApAccessWithWait) {
    Bench b(*FindPreset(kDefaultPreset), TargetFaults{.dp = {.apAlwaysWait = true}});
    WireHost host(b);
    host.Connect();
    uint32_t v = 0;
    EXPECT_EQ(host.DpRead(4, v), kOk);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(host.ApRead(0xC, v), kWait);
}

TEST(SwdWire, UnpoweredTargetIsSilentAndComesBackInJtag) {
    Bench b;
    WireHost host(b);
    host.Connect();
    b.powered = false;
    uint32_t v = 0;
    EXPECT_EQ(host.DpRead(0, v), kSilent);
    b.powered = true;
    host.LineReset();
    EXPECT_EQ(host.DpRead(0, v), kSilent) << "power-on leaves the port in JTAG";
    host.SwitchToSwd();
    EXPECT_EQ(host.DpRead(0, v), kOk);
    EXPECT_EQ(host.DpRead(4, v), kOk);
    EXPECT_EQ(v, 0u) << "power-up requests were lost with the supply";
}

TEST(SwdWire, TarAutoIncrementWrapsAtTheChipsBlockSize) {
    for (const char* name : {"m4-dual-2m", "m7-single-1m"}) {
        const ChipPreset chip = *FindPreset(name);
        Bench b(chip);
        WireHost host(b);
        host.Connect();
        host.ApWrite(0x00, 0x23000012);  // 32-bit, increment
        const uint32_t blockEnd = 0x20000000 + chip.tarWrap - 4;
        host.ApWrite(0x04, blockEnd);
        host.ApWrite(0x0C, 0xAAAA0001);
        host.ApWrite(0x0C, 0xAAAA0002);
        uint32_t tar = 0;
        host.ApRead(0x04, tar);
        host.DpRead(0x0C, tar);
        EXPECT_EQ(tar, 0x20000004u) << name;
        host.ApWrite(0x00, 0x23000002);
        EXPECT_EQ(host.Read32(blockEnd), 0xAAAA0001u) << name;
        EXPECT_EQ(host.Read32(0x20000000), 0xAAAA0002u) << name << ": wrapped, not carried";
    }
}

TEST(SwdWire, ByteAndHalfwordAccessesUseTheirLanes) {
    Bench b;
    WireHost host(b);
    host.Connect();
    host.Write32(0x20000100, 0x44332211);
    host.ApWrite(0x00, 0x23000010);  // 8-bit, increment
    host.ApWrite(0x04, 0x20000102);
    host.ApWrite(0x0C, 0x00AB0000);  // byte 2 travels in lane 2
    uint32_t v = 0;
    host.ApWrite(0x00, 0x23000001);  // 16-bit
    host.ApWrite(0x04, 0x20000102);
    host.ApRead(0x0C, v);
    host.DpRead(0x0C, v);
    EXPECT_EQ(v, 0x44AB0000u);
    host.ApWrite(0x00, 0x23000002);
    EXPECT_EQ(host.Read32(0x20000100), 0x44AB2211u);
}

}  // namespace
}  // namespace swdtest
