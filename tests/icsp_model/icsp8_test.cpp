// The 8-bit ICSP chip on its own, driven bit by bit through the pin adaptor: program mode from
// VPP and VDD, the address counter's start, strict command and frame counting, the read frame's
// drive, the wire minimums, row latches and Begin Programming, the EEPROM, bulk erase and
// protection, and the 12-bit family's Begin and End Programming.
#include <gtest/gtest.h>

#include "icsp8_host.h"

namespace icsp8test {
namespace {

TEST(Icsp8Entry, EitherSupplyOrderAndLosingEitherEndsIt) {
    for (const bool vppFirst : {false, true}) {
        Bench b;
        b.Memory().SetWord(0, 0x1234);
        b.Memory().SetWord(1, 0x0567);
        Host h(b);
        h.Enter(vppFirst);
        EXPECT_TRUE(b.chip.InProgramMode());
        h.Command(6);
        EXPECT_EQ(h.Read(4), 0x0567);
        h.Vpp(false);
        EXPECT_FALSE(b.chip.InProgramMode());
        h.Vpp(true);
        h.Wait(10 * kUs);
        EXPECT_EQ(h.Read(4), 0x1234) << "the counter starts over at word 0";
        h.Vdd(false);
        EXPECT_FALSE(b.chip.InProgramMode());
        EXPECT_EQ(b.stats.entries, 2u);
        EXPECT_TRUE(b.reports.empty()) << b.reports.front();
    }
}

// The 12-bit family starts at its configuration word; one increment takes it to word 0.
TEST(Icsp8Entry, TwelveBitCounterStartsAtTheConfigWord) {
    Bench b("b12-512");
    b.Memory().SetConfig(15, 0xABC);
    b.Memory().SetWord(0, 0x123);
    Host h(b);
    h.Enter();
    EXPECT_EQ(h.Read(4), 0xABC);
    h.Command(6);
    EXPECT_EQ(h.Read(4), 0x123);
}

// The chip drives the read frame from the rising edge of clock 2 to that of clock 16.
TEST(Icsp8Frames, ReadFrameDrivesBetweenThePublishedEdges) {
    Bench b;
    b.Memory().SetWord(0, 0x2001);
    Host h(b);
    h.Enter();
    h.Command(4);
    std::vector<int> drive;
    EXPECT_EQ(h.ReadFrame(&drive), 0x2001);
    std::vector<int> want{-1, 1};
    for (int i = 1; i < 14; ++i) want.push_back(i == 13 ? 1 : 0);
    want.push_back(-1);
    EXPECT_EQ(drive, want);
    EXPECT_EQ(b.pins.Contentions(), 0u);
}

// One clock too many before a command shifts every bit after it: the chip takes another command
// and is silent from then on.
TEST(Icsp8Frames, CountedStrictly) {
    Bench b;
    b.Memory().SetWord(1, 0x0AAA);
    Host h(b);
    h.Enter();
    h.Bit(0);
    h.Command(6);
    h.Command(4);
    EXPECT_FALSE(b.chip.InProgramMode());
    ASSERT_FALSE(b.reports.empty());
    EXPECT_EQ(b.reports[0], "command 12 is none of the 14-bit family's");
}

// The clock, command-to-frame, entry and programming-time minimums: refused when broken, met by a
// host that keeps them.
TEST(Icsp8Timing, PublishedMinimums) {
    struct Case {
        const char* what;
        uint64_t edgeNs;        // between line changes
        uint64_t commandGapNs;  // after a command, before its frame
        uint64_t entryNs;       // program mode to the first clock
        uint64_t programMs;     // after Begin Programming
        const char* breach;     // the start of the report, nullptr: none
    };
    const Case cases[] = {
        {"all kept", 1000, 1000, 10'000, 3, nullptr},
        {"clock high and low of 80 ns", 80, 1000, 10'000, 3, "clock high"},
        {"command to its frame", 500, 0, 10'000, 3, "command to its data frame"},
        {"entry hold", 1000, 1000, 2'000, 3, "program mode entry to the first clock"},
        {"programming time", 1000, 1000, 10'000, 2,
         "clock after the start of an internally timed operation"},
    };
    for (const Case& c : cases) {
        Bench b;
        Host h(b);
        h.edgeNs = c.edgeNs;
        h.Vdd(true);
        h.Vpp(true);
        h.Wait(c.entryNs);
        for (int i = 0; i < 6; ++i) h.Bit(2 >> i & 1);
        h.Wait(c.commandGapNs);
        h.WriteFrame(0x0123);
        h.Command(8);
        h.Wait(c.programMs * kMs);
        h.Command(4);
        const uint16_t read = h.ReadFrame();
        if (c.breach) {
            ASSERT_FALSE(b.reports.empty()) << c.what;
            EXPECT_EQ(b.reports[0].rfind(c.breach, 0), 0u) << c.what << ": " << b.reports[0];
        } else {
            EXPECT_TRUE(b.reports.empty()) << b.reports.front();
            EXPECT_EQ(read, 0x0123);
        }
    }
}

// Begin Programming writes the row of 8 latches (AND) and sets them back to all ones; in
// configuration space it writes the one word at the counter. EEPROM bytes are replaced.
TEST(Icsp8Memory, RowsConfigurationWordsAndEeprom) {
    Bench b;
    b.Memory().SetWord(10, 0x0F0F);
    b.Memory().SetEeprom(2, 0x0F);
    Host h(b);
    h.Enter();
    for (int i = 0; i < 9; ++i) h.Command(6);
    h.Load(2, 0x3333);  // word 9
    h.Command(6);
    h.Load(2, 0x3CFF);  // word 10
    h.Command(8);
    h.Wait(3 * kMs);
    EXPECT_EQ(b.Memory().Word(9), 0x3333);
    EXPECT_EQ(b.Memory().Word(10), 0x0C0F);
    EXPECT_EQ(b.Memory().Word(8), 0x3FFF);
    h.Command(8);
    h.Wait(3 * kMs);
    EXPECT_EQ(b.Memory().Word(9), 0x3333) << "the latches were all ones again";

    h.Load(3, 0xF0);  // the counter's low byte is 10
    h.Command(8);
    h.Wait(3 * kMs);
    EXPECT_EQ(b.Memory().Eeprom(10), 0xF0);
    for (int i = 0; i < 248; ++i) h.Command(6);  // low byte 2
    EXPECT_EQ(h.Read(5), 0x0F);

    h.Load(0, 0x1111);  // Load Configuration: 0x2000
    h.Command(8);
    h.Wait(3 * kMs);
    EXPECT_EQ(b.Memory().Config(0), 0x1111);
    EXPECT_EQ(b.Memory().Config(1), 0x3FFF) << "one word in configuration space";
    for (int i = 0; i < 6; ++i) h.Command(6);
    EXPECT_EQ(h.Read(4), b.chipPreset.deviceId);
    EXPECT_TRUE(b.reports.empty()) << b.reports.front();
}

// Code protection in configuration word 1 hides program memory from the next entry; a bulk
// erase from program memory leaves the configuration words, one from configuration space clears
// them and the protection.
TEST(Icsp8Memory, ProtectionAndBulkErases) {
    Bench b;
    b.Memory().SetWord(0, 0x1234);
    b.Memory().SetConfig(7, 0x1FFF);  // bit 13 clear
    b.Memory().SetConfig(0, 0x0555);
    Host h(b);
    h.Enter();
    EXPECT_EQ(h.Read(4), 0);
    h.Command(9);
    h.Wait(10 * kMs);
    EXPECT_EQ(b.Memory().Config(0), 0x0555) << "from program memory: program memory only";
    b.Memory().SetWord(0, 0x1234);
    h.Load(0, 0);
    h.Command(9);
    h.Wait(10 * kMs);
    EXPECT_EQ(b.Memory().Config(7), 0x3FFF);
    EXPECT_EQ(b.Memory().Config(0), 0x3FFF);
    EXPECT_EQ(b.Memory().Word(0), 0x3FFF);
    EXPECT_TRUE(b.reports.empty()) << b.reports.front();
}

// The 12-bit family programs at End Programming, after the preset's minimum time only.
TEST(Icsp8Memory, TwelveBitBeginAndEndProgramming) {
    for (const uint64_t heldUs : {1100u, 900u}) {
        Bench b("b12-512");
        Host h(b);
        h.Enter();
        h.Command(6);
        h.Load(2, 0x5A5);
        h.Command(8);
        h.Wait(heldUs * kUs);
        h.Command(14);
        const bool kept = heldUs >= 1000;
        EXPECT_EQ(b.Memory().Word(0), kept ? 0x5A5 : 0xFFF) << heldUs;
        EXPECT_EQ(b.reports.empty(), kept) << heldUs;
    }
}

// The fault's word never takes a Begin Programming.
TEST(Icsp8Memory, AWordThatWillNotProgram) {
    Bench b("m14-2k", 1);
    Host h(b);
    h.Enter();
    h.Command(6);
    h.Load(2, 0x0000);
    h.Command(8);
    h.Wait(3 * kMs);
    EXPECT_EQ(b.Memory().Word(1), 0x3FFF);
}

}  // namespace
}  // namespace icsp8test
