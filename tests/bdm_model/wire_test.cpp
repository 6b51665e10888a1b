// The BDM target's wire against the published bit timing: memory commands in both cores'
// forms, hosts too fast or too slow, reads started before the data was fetched, sync
// requests, background entry and security.
#include <gtest/gtest.h>

#include "wire_host.h"

namespace {
using namespace bdmtest;

const Preset& P(const char* name) {
    return *FindPreset(name);
}

constexpr uint32_t kRam16 = 0x2000, kRam8 = 0x0100;

void WriteByte16(Host& h, uint32_t a, uint8_t v) {
    h.Send(
        {0xC0, static_cast<int>(a >> 8), static_cast<int>(a & 0xFF), a & 1 ? 0 : v, a & 1 ? v : 0});
}
uint32_t ReadWord16(Host& h, uint32_t a, double wait = 160) {
    h.Send({0xE8, static_cast<int>(a >> 8), static_cast<int>(a & 0xFF)});
    return h.Receive(16, wait);
}

TEST(BdmWire, WordBusCommandsUseByteLanes) {
    Bench b(P("paged"));
    Host h(b);
    h.PowerUp();
    WriteByte16(h, kRam16, 0x12);
    WriteByte16(h, kRam16 + 1, 0x34);
    EXPECT_EQ(ReadWord16(h, kRam16), 0x1234u);
    h.Send({0xE0, kRam16 >> 8, 0x01});
    EXPECT_EQ(h.Receive(16), 0x0034u) << "odd address: low lane";
    h.Send({0xE0, kRam16 >> 8, 0x00});
    EXPECT_EQ(h.Receive(16), 0x1200u) << "even address: high lane";
    h.Send({0xC8, kRam16 >> 8, 0x02, 0xBE, 0xEF});
    EXPECT_EQ(ReadWord16(h, kRam16 + 2), 0xBEEFu);
    EXPECT_EQ(b.counts.commands, 7u);
}

TEST(BdmWire, ByteCoreCommandsCarryOneByte) {
    Bench b(P("eeprom"));
    Host h(b);
    h.PowerUp();
    h.Send({0xC0, kRam8 >> 8, kRam8 & 0xFF, 0x5A});
    h.Send({0xE0, kRam8 >> 8, kRam8 & 0xFF});
    EXPECT_EQ(h.Receive(8, 20), 0x5Au);
}

// The host's clock against the chip's: a cell shorter than 15.5 of the chip's cycles loses the
// next bit; a host so slow that it samples after the chip let go of the wire reads ones.
struct Speed {
    double hostRatio;
    bool works;
    bool lostEdges;
};
class BdmHostSpeed : public ::testing::TestWithParam<Speed> {};

TEST_P(BdmHostSpeed, NearTheChipsClock) {
    const Speed s = GetParam();
    Bench b(P("paged"));
    Host h(b, s.hostRatio);
    h.PowerUp();
    WriteByte16(h, kRam16, 0xA5);
    WriteByte16(h, kRam16 + 1, 0x0F);
    EXPECT_EQ(ReadWord16(h, kRam16) == 0xA50F, s.works);
    EXPECT_EQ(b.counts.lostEdges > 0, s.lostEdges);
}

INSTANTIATE_TEST_SUITE_P(Ratios, BdmHostSpeed,
                         ::testing::Values(Speed{1.0, true, false}, Speed{0.8, true, false},
                                           Speed{1.02, true, false}, Speed{1.05, false, true},
                                           Speed{0.7, false, false}),
                         [](const auto& info) {
                             return "Ratio" +
                                    std::to_string(static_cast<int>(info.param.hostRatio * 100));
                         });

TEST(BdmWire, ReadBeforeTheDataIsFetchedGivesOtherBits) {
    Bench b(P("paged"));
    Host h(b);
    h.PowerUp();
    WriteByte16(h, kRam16, 0x5A);
    const uint32_t delay = b.chip.preset().readDelayCycles;
    EXPECT_EQ(ReadWord16(h, kRam16, delay - 3), 0xA5FFu);
    EXPECT_EQ(b.counts.earlyReads, 1u);
    EXPECT_EQ(ReadWord16(h, kRam16, delay), 0x5A00u);
    EXPECT_EQ(b.counts.earlyReads, 1u);
}

TEST(BdmWire, SyncIsAnsweredWith128CyclesAndEndsACommand) {
    Bench b(P("paged"));
    Host h(b);
    h.PowerUp();
    const uint64_t cycleNs = 125;  // 8 MHz
    const Host::Answer a = h.Sync();
    EXPECT_EQ(a.delayNs, 16 * cycleNs);
    EXPECT_EQ(a.lowNs, 128 * cycleNs);
    WriteByte16(h, kRam16, 0x77);
    h.Send({0xE8, kRam16 >> 8});  // half a command
    h.Sync();
    EXPECT_EQ(ReadWord16(h, kRam16), 0x7700u);
    EXPECT_EQ(h.Sync(100).lowNs, 0u) << "shorter than 128 cycles: a bit, not a request";

    Bench mute(P("paged"), {}, LinkFaults{.noSync = true});
    Host m(mute);
    m.PowerUp();
    EXPECT_EQ(m.Sync().lowNs, 0u);
}

TEST(BdmWire, CommandsOnlyInBackgroundMode) {
    Bench b(P("paged"));
    Host h(b);
    h.PowerUp(false);
    EXPECT_EQ(b.counts.backgroundEntries, 0u);
    WriteByte16(h, kRam16, 0x12);
    EXPECT_EQ(ReadWord16(h, kRam16), 0xFFFFu) << "a running chip does not answer";
    EXPECT_EQ(h.Sync().lowNs, 128u * 125) << "but it answers a sync";
    h.PowerUp(true);
    EXPECT_EQ(b.counts.backgroundEntries, 1u);
    WriteByte16(h, kRam16, 0x12);
    EXPECT_EQ(ReadWord16(h, kRam16), 0x1200u);
}

TEST(BdmWire, SecurityLatchedAtResetHidesTheFlash) {
    for (const uint8_t security : {0xFE, 0xFF, 0xFC}) {
        SCOPED_TRACE(security);
        Bench b(P("paged"));
        FlashStore& s = b.chip.Store();
        s.Program()[0x7FC000 - 0x700000] = 0x5A;
        s.Program()[0x7FFF0F - 0x700000] = security;
        Host h(b);
        h.PowerUp();
        WriteByte16(h, kPagedPpage, 0xFF);
        const bool open = security == 0xFE;
        EXPECT_EQ(ReadWord16(h, 0x8000), open ? 0x5AFFu : 0u);
        EXPECT_EQ(ReadWord16(h, 0x0106) >> 8, 0x80u) << "FSTAT reads either way";
    }
}

TEST(BdmClock, TrimAndDividerSetTheClock) {
    Bench b(P("eeprom"));
    const double reset = 512 * 30500.0 / 2;
    EXPECT_DOUBLE_EQ(b.chip.Clock().Hz(), reset);
    b.chip.Write(0x0049, 0x00, 0);
    EXPECT_DOUBLE_EQ(b.chip.Clock().Hz(), 2 * reset);
    b.chip.Write(0x0049, 0x80, 0);
    EXPECT_DOUBLE_EQ(b.chip.Clock().Hz(), reset / 2);
    b.chip.Write(0x004A, 0x81, 0);
    EXPECT_LT(b.chip.Clock().Hz(), reset / 2) << "a higher trim, a lower clock";
    b.chip.Write(0x004A, 0x7F, 0);
    EXPECT_GT(b.chip.Clock().Hz(), reset / 2);
    b.chip.Reset(0);
    EXPECT_DOUBLE_EQ(b.chip.Clock().Hz(), reset);
}

}  // namespace
