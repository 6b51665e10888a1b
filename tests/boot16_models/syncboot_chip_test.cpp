// The clock-synchronous boot mode on its own: bit order and edges, BUSY, the ID check and the
// lock bits.
#include <gtest/gtest.h>

#include <vector>

#include "targets/syncboot/chip.h"

namespace syncboot {
namespace {

using Bytes = std::vector<uint8_t>;
const Preset& kChip = *FindPreset("flash1m");
// Seven separate addresses, one for each ID byte that IdCheck sends. The first, 0xFFFDF, is the
// address that its command carries.
constexpr uint32_t kIdAt[] = {0xFFFDF, 0xFFFE3, 0xFFFEB, 0xFFFEF, 0xFFFF3, 0xFFFF7, 0xFFFFB};

// A chip with erased flash and one lock byte per block, 0xFF meaning unlocked. The constructor
// keeps the order the chip needs: power, release of reset, then the start-up time before the first
// clock edge.
struct Rig {
    explicit Rig(const Preset& preset = kChip)
        : flash(preset.flashEnd - preset.flashStart, 0xFF),
          locks(preset.blocks.size(), 0xFF),
          chip(preset, flash, locks, stats) {
        chip.PowerUp(now);
        chip.ResetLine(true, true, Tick(10));
        Tick(preset.timing.startupNs);
    }
    // Returns the new time, so it can stand as the time argument of a chip call and each event
    // comes later than the one before.
    uint64_t Tick(uint64_t ns) { return now += ns; }
    // A host byte: waits for BUSY low (each look a register access later), then eight pulses
    // with the bit set up before each.
    uint8_t Clock(uint8_t out) {
        // The 100 ns per look are what ends this loop: time moves only through Tick, so BUSY would
        // otherwise stay high.
        while (chip.Busy(Tick(100))) {
        }
        uint8_t in = 0;
        for (int bit = 0; bit < 8; ++bit) {
            // The falling edge comes first and the rising edge carries the data bit. DataOut is
            // looked at after the rising edge, and bit 0 goes first in both directions.
            chip.ClockEdge(false, false, Tick(200));
            chip.ClockEdge(true, (out >> bit & 1) != 0, Tick(200));
            if (chip.DataOut()) in = static_cast<uint8_t>(in | 1 << bit);
        }
        return in;
    }
    void Write(const Bytes& bytes) {
        for (uint8_t b : bytes) Clock(b);
    }
    // The chip sends only while the host clocks, so reading n bytes means clocking out n filler
    // bytes of 0xFF.
    Bytes Read(size_t n) {
        Bytes in;
        for (size_t i = 0; i < n; ++i) in.push_back(Clock(0xFF));
        return in;
    }
    Bytes Status() {
        Write({0x70});
        return Read(2);
    }
    void IdCheck(uint8_t fill) {
        // The address goes low byte first, DF FF 0F for 0xFFFDF, then the count 7, which has to
        // match the seven ID bytes after it.
        Write({0xF5, 0xDF, 0xFF, 0x0F, 0x07});
        Write(Bytes(7, fill));
    }
    // Waits out an operation.
    void Settle() {
        while (chip.Busy(now)) Tick(1000);
    }
    // Subtracts kChip's start address, so it fits rigs built on that preset.
    uint8_t& At(uint32_t address) { return flash[address - kChip.flashStart]; }

    Bytes flash, locks;
    Stats stats{};
    Chip chip;
    uint64_t now = 0;
};

TEST(SyncBootChip, LsbFirstBusyAfterEveryByte) {
    Rig rig;
    rig.IdCheck(0x00);  // a blank chip takes any ID
    EXPECT_EQ(rig.Status(), (Bytes{0x80, 0x0C}));
    // 0x01 and 0x80 are mirror images, so a reversed bit order would read back as 80 01. The
    // command's address bytes E0 00 are the middle and high ones, here 0x00E000.
    rig.At(0xE000) = 0x01;
    rig.At(0xE001) = 0x80;
    rig.Write({0xFF, 0xE0, 0x00});
    EXPECT_EQ(rig.Read(2), (Bytes{0x01, 0x80}));
    EXPECT_TRUE(rig.chip.Busy(rig.Tick(100))) << "just after a byte";
    // A byte clocked while BUSY is high is lost.
    rig.chip.ClockEdge(false, true, rig.Tick(100));
    rig.chip.ClockEdge(true, true, rig.Tick(100));
    // Edges are counted, not bytes: the two calls above make 2.
    EXPECT_EQ(rig.stats.clocksWhileBusy, 2u);
}

TEST(SyncBootChip, IdCheckAgainstItsOwnFlash) {
    Rig rig;
    for (uint32_t a : kIdAt) rig.At(a) = 0x5A;
    rig.Write({0xFF, 0xE0, 0x00});
    EXPECT_EQ(rig.stats.pagesRead, 0u) << "no command before the ID check";
    rig.IdCheck(0x00);
    EXPECT_EQ(rig.Status(), (Bytes{0x80, 0x04})) << "mismatch";
    // A mismatch does not shut the chip: the right ID is taken without a reset in between.
    rig.IdCheck(0x5A);
    EXPECT_EQ(rig.Status(), (Bytes{0x80, 0x0C}));

    // Both presets start with blank ID bytes of 0xFF. The preset decides whether 0x00 passes on
    // such a chip.
    Rig strict(*FindPreset("flash1m_strictid"));
    strict.IdCheck(0x00);
    EXPECT_EQ(strict.Status()[1], 0x04) << "this chip wants 0xFF from a blank one";
    strict.IdCheck(0xFF);
    EXPECT_EQ(strict.Status()[1], 0x0C);
}

TEST(SyncBootChip, LockedBlocksRefuseEraseProgramTill0x75) {
    Rig rig;
    rig.IdCheck(0x00);
    rig.Write({0x77, 0xF0, 0x00, 0xD0});  // lock the block at 0xF000
    rig.Settle();
    EXPECT_EQ(rig.locks[1], 0x00);
    rig.Write({0x71, 0xF0, 0x00});
    EXPECT_EQ(rig.Read(1)[0] & 0x40, 0) << "bit 6 clear: locked";

    rig.Write({0x41, 0xF0, 0x00});
    rig.Write(Bytes(256, 0x00));
    rig.Settle();
    // The mask leaves out bit 5. 0x90 is bit 7 together with the program error in bit 4.
    EXPECT_EQ(rig.Status()[0] & 0xD0, 0x90) << "program error";
    EXPECT_EQ(rig.At(0xF000), 0xFF);
    // Clears the program error, so the erase's status can be compared whole: 0xA0 is bit 7 and the
    // erase error in bit 5.
    rig.Write({0x50});  // clear status
    rig.At(0xF010) = 0x00;
    rig.Write({0x20, 0xF0, 0x00, 0xD0});
    rig.Settle();
    EXPECT_EQ(rig.Status()[0], 0xA0) << "erase error";

    // Three commands in one go: clear status, 0x75 to lift the lock check, and the erase. Clock
    // waits for BUSY before each byte, so they can be chained.
    rig.Write({0x50, 0x75, 0x20, 0xF0, 0x00, 0xD0});
    rig.Settle();
    EXPECT_EQ(rig.Status()[0], 0x80);
    EXPECT_EQ(rig.At(0xF010), 0xFF);
    EXPECT_EQ(rig.locks[1], 0xFF) << "erased with its lock bit";

    rig.Write({0x77, 0xF0, 0x00, 0xD0});
    rig.Settle();
    // A reset ends the effect of 0x75 but leaves the lock byte. As after power-up, the start-up
    // time and a new ID check must come before other commands.
    rig.chip.ResetLine(false, true, rig.Tick(10));
    rig.chip.ResetLine(true, true, rig.Tick(10));
    rig.Tick(kChip.timing.startupNs);
    rig.IdCheck(0x00);
    rig.Write({0x20, 0xF0, 0x00, 0xD0});
    rig.Settle();
    EXPECT_EQ(rig.Status()[0], 0xA0) << "lock checking is back after the reset";
}

TEST(SyncBootChip, PagesProgramOnlyClearingBits) {
    Rig rig;
    rig.IdCheck(0x00);
    rig.Write({0x41, 0x20, 0x01});  // page 0x12000
    rig.Write(Bytes(256, 0x3C));
    // Asks about a moment 1 ms ahead without moving now, so Settle still waits from the present.
    EXPECT_TRUE(rig.chip.Busy(rig.now + 1'000'000)) << "BUSY while the page is programmed";
    rig.Settle();
    EXPECT_EQ(rig.Status()[0], 0x80);
    rig.Write({0x41, 0x20, 0x01});
    rig.Write(Bytes(256, 0xC3));
    rig.Settle();
    // 0x3C & 0xC3 leaves 0x00, not the 0xC3 asked for, and the chip reports the difference as a
    // program error.
    EXPECT_EQ(rig.Status()[0], 0x90) << "a bit cannot come back";
    EXPECT_EQ(rig.At(0x12000), 0x00);
}

}  // namespace
}  // namespace syncboot
