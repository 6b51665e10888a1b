/*
 * Drives a model of a SPI NOR flash chip one byte at a time and checks its answers, stored bytes
 * and protection. A Rig holds the chip together with the memory array, the non-volatile registers
 * and a hand-driven clock, so a test can plant a byte, send a command frame, move the time on and
 * look at the array directly. Commands that change stored data generally need a write-enable frame
 * of their own first, and a busy period ends when the test advances the clock, not by itself. The
 * tests cover identification, addressing, busy handling, the protection schemes, the one-time and
 * security areas, and injected faults or settings, each with a fresh Rig so that no state carries
 * over.
 */
#include "chip.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace spinor {
namespace {

// Test bench around one chip. The name given must be that of an existing preset, because the
// lookup result is dereferenced at once. The clock lambda captures this, so a Rig has to stay at
// the address where it was built.
struct Rig {
    explicit Rig(const char* presetName, Options options = {})
        : preset(*FindPreset(presetName)),
          array(preset.size, 0xFF),
          nv(std::make_unique<NvRegisters>()),
          chip(
              preset, array, *nv, [this] { return now; }, options) {
        // Powered up here so that a test can send commands at once; the array is already filled
        // with 0xFF, the erased state.
        chip.PowerUp();
    }
    // One chip-select cycle; the bytes clocked out.
    std::vector<uint8_t> Frame(const std::vector<uint8_t>& bytes, size_t readCount = 0) {
        // The result also holds the bytes clocked out while the command was going in, so its
        // length is bytes.size() + readCount. The 0xFF sent during the read part is only filler to
        // keep the clock running.
        std::vector<uint8_t> out;
        chip.Select();
        for (uint8_t b : bytes) out.push_back(chip.Transfer(b));
        for (size_t i = 0; i < readCount; ++i) out.push_back(chip.Transfer(0xFF));
        chip.Deselect();
        return out;
    }
    // Drops the answers given during the head and keeps the last count bytes: Read({0x9F}, 4)
    // clocks five bytes and returns the final four.
    std::vector<uint8_t> Read(std::initializer_list<uint8_t> head, size_t count) {
        auto out = Frame(head, count);
        return {out.end() - static_cast<long>(count), out.end()};
    }
    // A frame of its own, because the latch is set when chip select rises right after the 0x06.
    void Wren() { Frame({0x06}); }
    // Page program with opcode 0x12 and a four-byte address, highest byte first: 0x2000 goes out
    // as 00 00 20 00. It does not depend on the chip's address mode or bank register. It sends its
    // own write enable, so the caller needs none.
    void Program4(uint32_t a, std::vector<uint8_t> data) {
        Wren();
        chip.Select();
        for (uint8_t b :
             {uint8_t{0x12}, uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)}) {
            chip.Transfer(b);
        }
        for (uint8_t b : data) chip.Transfer(b);
        chip.Deselect();
        // Moves the clock 10 ms on, so that an accepted program is finished on return. A program
        // refused by a hybrid chip stays busy regardless and needs 0x30 before the next command.
        now += 10'000'000;
    }
    // The array and the non-volatile registers belong to the Rig and outlast this; the clock does
    // not move.
    void PowerCycle() {
        chip.PowerDown();
        chip.PowerUp();
    }

    const Preset& preset;
    // Tests write to it directly to plant bytes, which skips the write enable, the protection and
    // the rule that programming only clears bits.
    std::vector<uint8_t> array;
    std::unique_ptr<NvRegisters> nv;
    // Model time in nanoseconds, changed only by the tests, so busy periods can be checked to the
    // exact nanosecond.
    uint64_t now = 0;
    // Declared last because it is built from the members above, which must be initialized before
    // it and destroyed after it.
    Chip chip;
};

TEST(SpiNorChip, AnswersEachIdForm) {
    struct Case {
        const char* preset;
        std::vector<uint8_t> jedec, rems, remsSwapped;
        uint8_t res;
    };
    // The length of jedec also sets how many ID bytes are read, so the trailing 0x00 entries pin
    // down what the chip sends after its ID proper.
    const Case cases[] = {
        {"hybrid32m_bottom",
         {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80, 0x00},
         {0x01, 0x18},
         {0x18, 0x01},
         0x18},
        {"uniform16m", {0xEF, 0x40, 0x18, 0x00}, {0xEF, 0x17}, {0x17, 0xEF}, 0x17},
        {"rems2m_otp", {0xC2, 0x20, 0x15, 0x00}, {0xC2, 0x14}, {0x14, 0xC2}, 0x14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        Rig rig(c.preset);
        EXPECT_EQ(rig.Read({0x9F}, c.jedec.size()), c.jedec);
        EXPECT_EQ(rig.Read({0x90, 0, 0, 0}, 2), c.rems);
        // Address 1 starts the two-byte answer at its second byte and then wraps: 01 18 becomes 18
        // 01.
        EXPECT_EQ(rig.Read({0x90, 0, 0, 1}, 2), c.remsSwapped);
        // Two bytes are read to show that the single ID byte repeats for as long as the clock
        // runs.
        EXPECT_EQ(rig.Read({0xAB, 0, 0, 0}, 2), (std::vector<uint8_t>{c.res, c.res}));
    }
}

// Walks through the three rules of a page program: it needs the latch, it can only turn ones into
// zeros, and its address wraps at the end of the 256-byte page.
TEST(SpiNorChip, ProgramNeedsWrenClearsBitsWrapsInPage) {
    Rig rig("uniform16m");
    rig.Frame({0x02, 0x00, 0x10, 0x00, 0x12});  // no write enable: ignored
    EXPECT_EQ(rig.array[0x1000], 0xFF);

    rig.Wren();
    EXPECT_EQ(rig.Read({0x05}, 1)[0] & 0x02, 0x02);
    // Address 0x10FE leaves room for two bytes: 0xF0 lands at 0x10FE, 0x0F at 0x10FF, and 0x55
    // goes back to 0x1000 instead of on to 0x1100.
    rig.Frame({0x02, 0x00, 0x10, 0xFE, 0xF0, 0x0F, 0x55});  // starts 2 bytes before page end
    EXPECT_EQ(rig.Read({0x05}, 1)[0], 0x01) << "busy, latch cleared";
    rig.now += rig.preset.pageProgramNs;
    EXPECT_EQ(rig.Read({0x05}, 1)[0], 0x00);
    EXPECT_EQ(rig.array[0x10FE], 0xF0);
    EXPECT_EQ(rig.array[0x10FF], 0x0F);
    EXPECT_EQ(rig.array[0x1000], 0x55) << "third byte wrapped to the page start";
    EXPECT_EQ(rig.array[0x1100], 0xFF);

    rig.Wren();
    // The cell holds 0xF0 by now, and 0xF0 AND 0x0F gives 0x00; a plain overwrite would leave
    // 0x0F.
    rig.Frame({0x02, 0x00, 0x10, 0xFE, 0x0F});
    rig.now += rig.preset.pageProgramNs;
    EXPECT_EQ(rig.array[0x10FE], 0x00) << "programming ANDs with the old byte";
}

TEST(SpiNorChip, BusyChipTakesOnlyStatusReads) {
    Rig rig("uniform16m");
    rig.array[0x20] = 0x00;
    rig.Wren();
    rig.Frame({0x20, 0x00, 0x00, 0x00});  // 4-KiB erase
    // The model changes the array as soon as the erase is accepted; the erase time only decides
    // how long the chip reports busy.
    EXPECT_EQ(rig.array[0x20], 0xFF);
    rig.Wren();
    // The erase used up the latch, so it reads false unless the second write enable was wrongly
    // taken.
    EXPECT_FALSE(rig.chip.WriteEnabled()) << "write enable ignored while busy";
    EXPECT_EQ(rig.Read({0x9F}, 1)[0], 0xFF) << "ID read ignored while busy";
    // One nanosecond short of the end the chip must still be busy, and exactly at the end it must
    // be ready.
    rig.now += rig.preset.subsectorEraseNs - 1;
    EXPECT_TRUE(rig.chip.Busy());
    rig.now += 1;
    EXPECT_FALSE(rig.chip.Busy());
    EXPECT_EQ(rig.Read({0x9F}, 1)[0], 0xEF);
}

TEST(SpiNorChip, AddressFormsAndBankRegister) {
    Rig rig("hybrid32m_wrap");
    rig.chip.PowerUp();
    // Two cells whose addresses differ only above the low 24 bits, so the value read tells which
    // 16-MiB half was reached.
    rig.array[0x0000010] = 0x10;
    rig.array[0x1000010] = 0x11;
    EXPECT_EQ(rig.Read({0x03, 0x00, 0x00, 0x10}, 1)[0], 0x10);
    EXPECT_EQ(rig.Read({0x13, 0x01, 0x00, 0x00, 0x10}, 1)[0], 0x11);
    EXPECT_EQ(rig.Read({0x0C, 0x01, 0x00, 0x00, 0x10, 0x00}, 1)[0], 0x11) << "fast read dummy";
    rig.Frame({0x17, 0x01});  // bank register: upper 16 MiB
    EXPECT_EQ(rig.Read({0x16}, 1)[0], 0x01);
    // Bank 1 supplies the missing upper address byte: three-byte address 0x000010 reaches
    // 0x1000010.
    EXPECT_EQ(rig.Read({0x0B, 0x00, 0x00, 0x10, 0x00}, 1)[0], 0x11);
    // The bank goes back to 0 first, so that the 0x11 read in four-byte mode can only come from
    // the address bytes.
    rig.Frame({0x17, 0x00});
    rig.Frame({0xB7});
    EXPECT_TRUE(rig.chip.FourByteMode());
    EXPECT_EQ(rig.Read({0x03, 0x01, 0x00, 0x00, 0x10}, 1)[0], 0x11);
    rig.Frame({0xE9});
    EXPECT_EQ(rig.Read({0x03, 0x00, 0x00, 0x10}, 1)[0], 0x10);
}

// A three-byte read starting at the last byte below 16 MiB, 0xFFFFFF, either runs on into
// 0x1000000 or wraps to address 0, depending on the preset. The three planted bytes differ, so the
// second byte read shows which happened.
TEST(SpiNorChip, ThreeByteReadPast16MiBFollowsThePreset) {
    struct Case {
        const char* preset;
        uint8_t expected;
    };
    for (const Case& c : {Case{"hybrid32m_bottom", 0xB1}, Case{"hybrid32m_wrap", 0xA0}}) {
        SCOPED_TRACE(c.preset);
        Rig rig(c.preset);
        rig.array[0x0000000] = 0xA0;
        rig.array[0x0FFFFFF] = 0xAF;
        rig.array[0x1000000] = 0xB1;
        auto out = rig.Read({0x0B, 0xFF, 0xFF, 0xFF, 0x00}, 2);
        EXPECT_EQ(out[0], 0xAF);
        EXPECT_EQ(out[1], c.expected);
    }
}

TEST(SpiNorChip, DybProtectsUntilUnprotectedPerHybridUnit) {
    Rig rig("hybrid32m_bottom", Options{.dyb = DybDefault::kProtected});
    // The protection bit of a unit reads 0x00 when protected and 0xFF when open; 0xE1 writes the
    // same two values.
    EXPECT_EQ(rig.Read({0xE0, 0, 0, 0, 0}, 1)[0], 0x00) << "power-up default: protected";
    rig.Program4(0x2000, {0x12});
    EXPECT_EQ(rig.array[0x2000], 0xFF);
    rig.Frame({0x30});  // the refused program holds the chip busy until its flag is cleared

    // Unprotect the bottom 4-KiB unit at 0x2000 only: its neighbours stay protected.
    rig.Wren();
    rig.Frame({0xE1, 0x00, 0x00, 0x20, 0x00, 0xFF});
    EXPECT_EQ(rig.Read({0xE0, 0, 0, 0x20, 0}, 1)[0], 0xFF);
    EXPECT_EQ(rig.Read({0xE0, 0, 0, 0x30, 0}, 1)[0], 0x00);
    rig.Program4(0x2000, {0x12});
    rig.Program4(0x3000, {0x13});
    EXPECT_EQ(rig.array[0x2000], 0x12);
    EXPECT_EQ(rig.array[0x3000], 0xFF);
    // The program at 0x3000 was refused, so its flag must be cleared before the chip takes the
    // next write enable.
    rig.Frame({0x30});

    // Above the split sectors a unit is a whole 64-KiB sector.
    rig.Wren();
    rig.Frame({0xE1, 0x00, 0x05, 0x00, 0x00, 0xFF});
    // Address 0x05F000 is in the same 64-KiB sector as 0x050000, so the single write opened it
    // too.
    EXPECT_EQ(rig.Read({0xE0, 0, 0x05, 0xF0, 0}, 1)[0], 0xFF);

    // A chip erase passes over the protected units and erases the others.
    rig.array[0x3000] = 0x00;
    rig.array[0x5F000] = 0x00;
    rig.Wren();
    rig.Frame({0xC7});
    EXPECT_EQ(rig.Read({0x05}, 1)[0], 0x01) << "busy, no error flag";
    rig.now += rig.preset.chipEraseNs;
    EXPECT_EQ(rig.Read({0x05}, 1)[0], 0x00);
    // This cell held 0x12 from the program above, and its unit is open.
    EXPECT_EQ(rig.array[0x2000], 0xFF);
    EXPECT_EQ(rig.array[0x5F000], 0xFF);
    EXPECT_EQ(rig.array[0x3000], 0x00);
}

TEST(SpiNorChip, TopHybridSplitsTheLastTwoSectors) {
    Rig rig("hybrid32m_top_p512", Options{.dyb = DybDefault::kProtected});
    // Start of the last two 64-KiB sectors: 0x2000000 - 0x20000 = 0x1FE0000. Its low 16 bits are
    // zero, which is why the frame below sends only the two upper bytes from it.
    const uint32_t top = rig.preset.size - 2 * kSector;
    rig.Wren();
    rig.Frame({0xE1, uint8_t(top >> 24), uint8_t(top >> 16), 0x00, 0x00, 0xFF});
    EXPECT_FALSE(rig.chip.Protected(top));
    // The next 4-KiB unit stays protected, which shows that the sector at the top is split.
    EXPECT_TRUE(rig.chip.Protected(top + kSubsector));
    rig.Wren();
    rig.Frame({0xE1, 0x00, 0x00, 0x00, 0x00, 0xFF});
    EXPECT_FALSE(rig.chip.Protected(kSector - 1)) << "bottom sector is one unit here";
}

// The block-protect field sits in status bits 2 to 4, so 0x18 >> 2 gives 6. Bit 5 turns the
// protected half around: 0x38 is the same field with that bit set.
TEST(SpiNorChip, ProtectBitsGuardTheTopAndRefuseChipErase) {
    Rig rig("uniform16m");
    rig.Wren();
    rig.Frame({0x01, 0x18});  // BP = 6: the upper half
    rig.now += rig.preset.statusWriteNs;
    EXPECT_EQ(rig.Read({0x05}, 1)[0], 0x18);
    EXPECT_TRUE(rig.chip.Protected(8 * kMiB));
    // The last byte below the 8-MiB boundary is open and the byte on it is protected, so the limit
    // is checked from both sides.
    EXPECT_FALSE(rig.chip.Protected(8 * kMiB - 1));
    rig.Wren();
    rig.Frame({0xC7});
    // Unlike the per-unit bits of the hybrid chips, where a chip erase skips protected units, any
    // block protection in force here stops the whole erase.
    EXPECT_FALSE(rig.chip.Busy());

    rig.Wren();
    rig.Frame({0x01, 0x38, 0x00});  // TB set: the lower half
    rig.now += rig.preset.statusWriteNs;
    EXPECT_TRUE(rig.chip.Protected(0));
    EXPECT_FALSE(rig.chip.Protected(8 * kMiB));
    rig.Wren();
    rig.Frame({0x01, 0x00, 0x00});
    rig.now += rig.preset.statusWriteNs;
    // A zero planted after protection is lifted, so that the accepted chip erase has something
    // visible to clear.
    rig.array[5] = 0;
    rig.Wren();
    rig.Frame({0xC7});
    EXPECT_TRUE(rig.chip.Busy());
    EXPECT_EQ(rig.array[5], 0xFF);
}

// Sets each kind of state to a value other than its power-up one, then cycles the power. Latch,
// address mode, bank and unit protection must fall back, while array data and the second status
// register must remain.
TEST(SpiNorChip, PowerCycleResetsVolatileStateOnly) {
    Rig rig("hybrid32m_bottom", Options{.dyb = DybDefault::kProtected});
    rig.Wren();
    rig.Frame({0xE1, 0x00, 0x01, 0x00, 0x00, 0xFF});  // sector 1's first sub-sector
    rig.Program4(0x10000, {0x42});
    rig.Wren();
    rig.Frame({0x01, 0x00, 0x02});  // SR2 bit 1
    rig.now += rig.preset.statusWriteNs;
    rig.Frame({0x17, 0x01});
    rig.Frame({0xB7});
    // Left set on purpose, so that losing the latch in the power cycle can be seen.
    rig.Wren();

    rig.PowerCycle();
    EXPECT_FALSE(rig.chip.WriteEnabled());
    EXPECT_FALSE(rig.chip.FourByteMode());
    EXPECT_EQ(rig.chip.Bank(), 0);
    EXPECT_TRUE(rig.chip.Protected(0x10000)) << "DYB back to its power-up default";
    EXPECT_EQ(rig.array[0x10000], 0x42);
    EXPECT_EQ(rig.Read({0x35}, 1)[0], 0x02);
}

TEST(SpiNorChip, UnknownCommandsAndDeselectedChipDoNothing) {
    Rig rig("uniform16m");
    rig.Wren();
    // The latch is set beforehand and must survive all of these frames, so an unknown opcode
    // neither answers nor uses up the write enable.
    for (uint8_t op : {0x00, 0x11, 0x3D, 0xA5, 0xFF}) {
        auto out = rig.Frame({op, 0x00, 0x00, 0x00}, 4);
        for (uint8_t b : out) EXPECT_EQ(b, 0xFF);
    }
    EXPECT_TRUE(rig.chip.WriteEnabled());
    EXPECT_EQ(rig.chip.Transfer(0x9F), 0xFF) << "no chip select, no answer";
    rig.chip.PowerDown();
    EXPECT_EQ(rig.Read({0x9F}, 1)[0], 0xFF);
}

TEST(SpiNorChip, SecurityRegistersAndSecuredOtp) {
    {
        Rig rig("uniform16m");
        rig.Wren();
        // Address 0x001010 means register 1, offset 0x10. The array cell at 0x10 is checked
        // afterwards to show that the data went to the register storage.
        rig.Frame({0x42, 0x00, 0x10, 0x10, 0xA1, 0xA2});  // register 1, byte 0x10
        rig.now += rig.preset.pageProgramNs;
        EXPECT_EQ(rig.Read({0x4B, 0x00, 0x10, 0x10, 0x00}, 3),
                  (std::vector<uint8_t>{0xA1, 0xA2, 0xFF}));
        EXPECT_EQ(rig.array[0x10], 0xFF);
    }
    {
        Rig rig("bank64m_otp");
        // From here until 0xC1, ordinary reads and programs address the secured OTP region instead
        // of the array.
        rig.Frame({0xB1});
        rig.Wren();
        rig.Frame({0x02, 0x00, 0x01, 0x00, 0x5A});
        rig.now += rig.preset.pageProgramNs;
        EXPECT_EQ(rig.Read({0x0B, 0x00, 0x01, 0x00, 0x00}, 1)[0], 0x5A);
        rig.Frame({0xC1});
        EXPECT_EQ(rig.array[0x100], 0xFF);
        EXPECT_EQ(rig.nv->securedOtp[0x100], 0x5A);
        rig.Wren();
        // Sets bit 1 of the security register, after which programs in the OTP region are refused
        // even with the write enable given.
        rig.Frame({0x2F});
        EXPECT_EQ(rig.Read({0x2B}, 1)[0] & 0x02, 0x02);
        rig.Frame({0xB1});
        rig.Wren();
        rig.Frame({0x02, 0x00, 0x00, 0x00, 0x00});
        rig.now += rig.preset.pageProgramNs;
        EXPECT_EQ(rig.nv->securedOtp[0], 0xFF) << "locked secured OTP stays as it is";
    }
}

TEST(SpiNorChip, StuckFaultKeepsTheBusyBit) {
    Rig rig("uniform16m", Options{.dyb = std::nullopt, .stuckAfterProgram = true});
    rig.Wren();
    rig.Frame({0x02, 0x00, 0x00, 0x00, 0x00});
    // A thousand seconds of model time, so the busy bit that remains comes from the fault setting
    // and not from a running program.
    rig.now += 1'000'000'000'000ull;
    EXPECT_EQ(rig.Read({0x05}, 1)[0] & 0x01, 0x01);
}

// Every block checked is locked straight after power-up; 0x98 opens the array from first byte to
// last, but only with the latch set.
TEST(SpiNorChip, GlobalUnlockOpensPowerUpLockedBlocks) {
    Rig rig("globallock4m");
    EXPECT_TRUE(rig.chip.Protected(0));
    rig.Frame({0x98});
    EXPECT_TRUE(rig.chip.Protected(0)) << "needs write enable";
    rig.Wren();
    rig.Frame({0x98});
    EXPECT_FALSE(rig.chip.Protected(0));
    EXPECT_FALSE(rig.chip.Protected(rig.preset.size - 1));
}

// The hybrid-sector chips flag a program or erase that protection refuses and stay busy, taking
// nothing but status reads and the clear-status command, until it comes or the power goes.
TEST(SpiNorChip, RefusedProgramOrEraseFlagsUntilClearStatus) {
    struct Case {
        const char* name;
        bool bpProtect;  // BP bits over the whole array instead of the power-up DYB bits
        std::vector<uint8_t> frame;
        uint8_t flag;
    };
    const Case cases[] = {
        {"program, DYB", false, {0x12, 0x00, 0x00, 0x10, 0x00, 0x00}, 0x40},
        {"program, BP", true, {0x12, 0x01, 0x00, 0x10, 0x00, 0x00}, 0x40},
        {"4K erase", false, {0x21, 0x00, 0x00, 0x10, 0x00}, 0x20},
        {"64K erase", false, {0xDC, 0x00, 0x05, 0x00, 0x00}, 0x20},
        {"64K erase, BP", true, {0xDC, 0x00, 0x05, 0x00, 0x00}, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just one kind of protection is active in each case: with block-protect bits under test
        // the unit bits start open, so the refusal has a single cause.
        Rig rig("hybrid32m_bottom",
                Options{.dyb = c.bpProtect ? DybDefault::kUnprotected : DybDefault::kProtected});
        if (c.bpProtect) {
            rig.Wren();
            // 0x1C sets all three block-protect bits, value 7, which covers the whole array.
            rig.Frame({0x01, 0x1C});
            rig.now += rig.preset.statusWriteNs;
        }
        rig.array[0x1000] = rig.array[0x50000] = 0x5A;
        rig.Wren();
        rig.Frame(c.frame);
        // Far longer than an erase lasts, to show that time alone does not end this busy state.
        rig.now += 1'000'000'000'000ull;
        const uint8_t bp = c.bpProtect ? 0x1C : 0x00;
        // For the 64K erase under block protection this is 0x1C | 0x20 | 0x03 = 0x3F: protection
        // bits, erase flag, latch and busy.
        EXPECT_EQ(rig.Read({0x05}, 1)[0], bp | c.flag | 0x03) << "flag, latch kept, busy";
        EXPECT_EQ(rig.Read({0x9F}, 1)[0], 0xFF) << "nothing but status reads";
        rig.Wren();
        // Write disable is ignored too, so the latch stays set from before the refused command.
        rig.Frame({0x04});
        EXPECT_TRUE(rig.chip.WriteEnabled());
        rig.Frame({0x30});
        EXPECT_EQ(rig.Read({0x05}, 1)[0], bp | 0x02) << "ready, the latch still set";
        EXPECT_EQ(rig.array[0x1000], 0x5A);
        EXPECT_EQ(rig.array[0x50000], 0x5A);

        rig.Wren();
        rig.Frame(c.frame);
        // The second refusal ends by power loss instead of 0x30. The protection bits are still
        // there afterwards, but flag, latch and busy are gone.
        rig.PowerCycle();
        EXPECT_EQ(rig.Read({0x05}, 1)[0], bp) << "a power cycle clears the flag";
    }

    // Chips of the other families ignore such a command and are ready at once.
    Rig rig("uniform16m");
    rig.Wren();
    rig.Frame({0x01, 0x1C});
    rig.now += rig.preset.statusWriteNs;
    rig.Wren();
    rig.Frame({0x02, 0x00, 0x10, 0x00, 0x00});
    // Only the protection bits remain: neither busy nor an error flag, and the latch was used up
    // by the refused program.
    EXPECT_EQ(rig.Read({0x05}, 1)[0], 0x1C);
    EXPECT_EQ(rig.array[0x1000], 0xFF);
}

TEST(SpiNorChip, FourKiBEraseOnlyInsideTheSplitSectors) {
    struct Case {
        const char* preset;
        uint32_t at;
        bool erased;
    };
    const uint32_t top = 32 * kMiB - kSubsector;
    // On the bottom hybrid the two split sectors end at 0x1FFFF, so 0x1F000 is the last 4-KiB unit
    // that can be erased and 0x20000 the first address where the command does nothing.
    const Case cases[] = {
        {"hybrid32m_bottom", 0x1F000, true},   {"hybrid32m_bottom", 0x20000, false},
        {"hybrid32m_top_p512", top, true},     {"hybrid32m_top_p512", 0x0, false},
        {"hybrid32m_top_p512", 0x1000, false}, {"uniform16m", 0x20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + std::to_string(c.at));
        Rig rig(c.preset);
        rig.array[c.at] = 0x00;
        rig.Wren();
        // Chips with four-byte opcodes get 0x21 and a full address; the others get 0x20 with three
        // address bytes.
        if (rig.preset.fourByteOpcodes) {
            rig.Frame({0x21, uint8_t(c.at >> 24), uint8_t(c.at >> 16), uint8_t(c.at >> 8), 0});
        } else {
            rig.Frame({0x20, uint8_t(c.at >> 16), uint8_t(c.at >> 8), 0x00});
        }
        EXPECT_EQ(rig.chip.Busy(), c.erased);
        // The latch is used up in both outcomes, whether the erase ran or was ignored.
        EXPECT_FALSE(rig.chip.WriteEnabled());
        EXPECT_EQ(rig.Read({0x05}, 1)[0] & 0x60, 0) << "no error flag";
        EXPECT_EQ(rig.array[c.at], c.erased ? 0xFF : 0x00);
    }
}

// A command that acts on the rising chip select runs only when it rises right after the
// command's last byte: one byte more and the chip drops it.
TEST(SpiNorChip, WholeFrameCommandsDropAnExtraByte) {
    using Probe = std::function<int(Rig&)>;
    const Probe wel = [](Rig& r) { return r.chip.WriteEnabled(); };
    // Masks out busy and latch, bits 0 and 1, so only the lasting status bits are compared.
    const Probe status = [](Rig& r) { return r.Read({0x05}, 1)[0] & 0xFC; };
    const Probe at1000 = [](Rig& r) { return r.array[0x1000]; };
    struct Case {
        const char* name;
        const char* preset;
        std::vector<uint8_t> frame;
        // Whether the latch is set before the frame; also the latch state expected after the
        // overlong frame was dropped.
        bool writeEnable;
        Probe probe;
    };
    // Each probe must give a different value once its frame has run, or the last check fails. The
    // array cell at 0x1000, for instance, is planted as 0x00 and turns 0xFF in an erase.
    const Case cases[] = {
        {"write enable", "uniform16m", {0x06}, false, wel},
        {"write disable", "uniform16m", {0x04}, true, wel},
        {"status, two bytes", "uniform16m", {0x01, 0x1C, 0x00}, true, status},
        {"status, one byte", "flag64m", {0x01, 0x1C}, true, status},
        {"4K erase", "uniform16m", {0x20, 0x00, 0x10, 0x00}, true, at1000},
        {"64K erase", "uniform16m", {0xD8, 0x00, 0x00, 0x00}, true, at1000},
        {"chip erase", "uniform16m", {0xC7}, true, at1000},
        {"4-byte mode",
         "hybrid32m_bottom",
         {0xB7},
         false,
         [](Rig& r) { return r.chip.FourByteMode(); }},
        {"bank register",
         "hybrid32m_bottom",
         {0x17, 0x01},
         false,
         [](Rig& r) { return r.chip.Bank(); }},
        {"DYB write",
         "hybrid32m_bottom",
         {0xE1, 0, 0, 0x10, 0, 0x00},
         true,
         [](Rig& r) { return r.chip.Protected(0x1000); }},
        {"security register",
         "bank64m_otp",
         {0x2F},
         true,
         [](Rig& r) { return r.Read({0x2B}, 1)[0]; }},
        {"global unlock", "globallock4m", {0x98}, true, [](Rig& r) { return r.chip.Protected(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.preset);
        rig.array[0x1000] = 0x00;
        if (c.writeEnable) rig.Wren();
        const int before = c.probe(rig);
        std::vector<uint8_t> longer = c.frame;
        longer.push_back(0x00);
        rig.Frame(longer);
        EXPECT_FALSE(rig.chip.Busy());
        EXPECT_EQ(c.probe(rig), before) << "dropped";
        EXPECT_EQ(rig.chip.WriteEnabled(), c.writeEnable) << "the latch is left as it was";
        // No new write enable is sent: the dropped frame left the latch alone, so the exact frame
        // can still use it.
        rig.Frame(c.frame);
        // A hundred seconds, enough for an erase or status write to finish before the probe sends
        // its own command.
        rig.now += 100'000'000'000ull;
        EXPECT_NE(c.probe(rig), before) << "the frame itself runs";
    }
}

// Numbered security registers: register n at n << 12, 256 bytes, its page wrapping inside it,
// erased by 0x44, and made read-only for good by its SR2 lock bit.
TEST(SpiNorChip, SecurityRegistersByNumberWithLockBits) {
    Rig rig("uniform16m");
    // Start of register n in the storage, where registers lie back to back in 256-byte slots from
    // number 1: register 2 begins at offset 256.
    const auto reg = [&](int n) { return rig.nv->secReg + (n - 1) * 256; };
    rig.Wren();
    // Fills a page program with zeros first, so that bytes left over from it would show up as 0x00
    // in register 2.
    rig.Frame({0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // an array page first
    rig.now += rig.preset.pageProgramNs;
    rig.Wren();
    // Address 0x0020FE: 0x11 and 0x22 fill offsets 0xFE and 0xFF, and 0x33 wraps to offset 0 of
    // register 2 without touching register 3.
    rig.Frame({0x42, 0x00, 0x20, 0xFE, 0x11, 0x22, 0x33});  // register 2 from byte 0xFE
    rig.now += rig.preset.pageProgramNs;
    EXPECT_EQ(reg(2)[0xFE], 0x11);
    EXPECT_EQ(reg(2)[0xFF], 0x22);
    EXPECT_EQ(reg(2)[0x00], 0x33) << "wrapped inside the register";
    EXPECT_EQ(reg(2)[0x01], 0xFF) << "only the bytes sent, none of the array page's";
    EXPECT_EQ(reg(3)[0x00], 0xFF);
    EXPECT_EQ(rig.Read({0x4B, 0x00, 0x20, 0xFF, 0x00}, 2), (std::vector<uint8_t>{0x22, 0x33}))
        << "the read wraps inside it too";
    // Number 0, number 4, and an address past the 256 bytes of register 1: programs there are
    // ignored and reads give 0xFF.
    for (const uint32_t bad : {0x000000u, 0x004000u, 0x001100u}) {
        SCOPED_TRACE(bad);
        rig.Wren();
        rig.Frame({0x42, uint8_t(bad >> 16), uint8_t(bad >> 8), uint8_t(bad), 0x00});
        EXPECT_FALSE(rig.chip.Busy()) << "no such register";
        EXPECT_EQ(rig.Read({0x4B, uint8_t(bad >> 16), uint8_t(bad >> 8), uint8_t(bad), 0}, 1)[0],
                  0xFF);
    }

    // Lock bit of register 2 (SR2 bit 4): set by a status write, never cleared again.
    rig.Wren();
    rig.Frame({0x01, 0x00, 0x10});
    rig.now += rig.preset.statusWriteNs;
    rig.Wren();
    // Tries to clear the lock bit; the read that follows must still give 0x10.
    rig.Frame({0x01, 0x00, 0x00});
    rig.now += rig.preset.statusWriteNs;
    EXPECT_EQ(rig.Read({0x35}, 1)[0], 0x10);
    rig.Wren();
    rig.Frame({0x42, 0x00, 0x20, 0x10, 0x00});
    rig.Wren();
    rig.Frame({0x44, 0x00, 0x20, 0x00});
    EXPECT_FALSE(rig.chip.Busy());
    EXPECT_EQ(reg(2)[0xFE], 0x11) << "register 2 is read-only";
    EXPECT_EQ(reg(2)[0x10], 0xFF);
    rig.Wren();
    rig.Frame({0x42, 0x00, 0x10, 0x00, 0x00});
    rig.now += rig.preset.pageProgramNs;
    rig.Wren();
    rig.Frame({0x44, 0x00, 0x10, 0x00});
    rig.now += rig.preset.subsectorEraseNs;
    EXPECT_EQ(reg(1)[0x00], 0xFF) << "register 1 programmed and erased again";
}

// What the preset settings do: a one-byte status write clears SR2 bits or keeps them; a
// 3-byte chip takes the 4-byte page program or not; a chip whose programs need supply 0.
TEST(SpiNorChip, PresetSettings) {
    {
        Rig winbond("uniform16m"), wide("bank64m_otp");
        for (Rig* r : {&winbond, &wide}) {
            r->Wren();
            // Both chips get the same second byte, 0x42, and then a one-byte status write, so a
            // difference afterwards comes from the preset.
            r->Frame({0x01, 0x00, 0x42});
            r->now += r->preset.statusWriteNs;
            r->Wren();
            r->Frame({0x01, 0x1C});
            r->now += r->preset.statusWriteNs;
        }
        // Of 0x42, bit 6 stays and bit 1 is cleared by the one-byte write.
        EXPECT_EQ(winbond.Read({0x35}, 1)[0], 0x40) << "QE and SRP1 cleared";
        EXPECT_EQ(wide.Read({0x15}, 1)[0], 0x47) << "configuration kept";
    }
    for (const auto& [preset, takes] : {std::pair{"uniform2m", false}, {"rems2m_otp", true}}) {
        SCOPED_TRACE(preset);
        Rig rig(preset);
        rig.Program4(0x1000, {0x12});
        EXPECT_EQ(rig.array[0x1000], takes ? 0x12 : 0xFF);
    }
    // Declared before the Rig and captured by reference, so the supply can be switched on in the
    // middle of the test.
    bool vpp = false;
    Rig rig("flag64m", Options{.vpp = [&vpp] { return vpp; }});
    rig.Program4(0x100, {0x00});
    rig.Wren();
    rig.Frame({0xC7});
    EXPECT_EQ(rig.array[0x100], 0xFF) << "no supply 0: no program";
    EXPECT_FALSE(rig.chip.Busy()) << "no erase either";
    vpp = true;
    rig.Program4(0x100, {0x00});
    EXPECT_EQ(rig.array[0x100], 0x00);
}

// A page program without a data byte is no program: the latch stays, the chip stays ready.
TEST(SpiNorChip, PageProgramNeedsData) {
    Rig rig("bank64m_otp");
    rig.Wren();
    rig.Frame({0x02, 0x00, 0x01, 0x00});
    EXPECT_FALSE(rig.chip.Busy());
    EXPECT_TRUE(rig.chip.WriteEnabled());
}

// The write-enable latch guards the security-register writes and the extended address
// register; the secured OTP region stays entered until 0xC1 or a power cycle; the lock-down
// bit stops OTP programs.
TEST(SpiNorChip, SecurityCommandsAndSecuredOtpMode) {
    {
        Rig rig("bank64m_otp");
        rig.Frame({0x2F});
        rig.Frame({0x68});
        EXPECT_EQ(rig.Read({0x2B}, 1)[0], 0x00) << "no write enable: neither taken";
        rig.Wren();
        rig.Frame({0x68});
        EXPECT_EQ(rig.Read({0x2B}, 1)[0], 0x80);
        // The latch was used up by 0x68, so this bank write comes without one and is dropped.
        rig.Frame({0xC5, 0x02});
        EXPECT_EQ(rig.chip.Bank(), 0) << "bank write needs the latch here";
        rig.Wren();
        rig.Frame({0xC5, 0x02});
        EXPECT_EQ(rig.chip.Bank(), 2);
    }
    {
        Rig rig("flag64m");
        rig.Frame({0xC5, 0x01});
        EXPECT_EQ(rig.chip.Bank(), 0);
        rig.Wren();
        rig.Frame({0xC5, 0x01});
        EXPECT_EQ(rig.chip.Bank(), 1);
    }
    Rig rig("rems2m_otp");
    // The same offset holds different bytes in the array and in the OTP region, so each read shows
    // which of the two is mapped.
    rig.array[0x10] = 0xA0;
    rig.nv->securedOtp[0x10] = 0x0B;
    rig.Frame({0xB1});
    EXPECT_EQ(rig.Read({0x0B, 0x00, 0x00, 0x10, 0x00}, 1)[0], 0x0B);
    EXPECT_EQ(rig.Read({0x03, 0x00, 0x00, 0x10}, 1)[0], 0x0B) << "still in the OTP region";
    rig.Frame({0xC1});
    EXPECT_EQ(rig.Read({0x03, 0x00, 0x00, 0x10}, 1)[0], 0xA0);
    rig.Frame({0xB1});
    rig.PowerCycle();
    EXPECT_EQ(rig.Read({0x03, 0x00, 0x00, 0x10}, 1)[0], 0xA0) << "a power cycle leaves it";
    rig.Wren();
    // The lock is set while the array is mapped, then the region is entered again to try a program
    // at 0x20.
    rig.Frame({0x2F});
    rig.Frame({0xB1});
    rig.Wren();
    rig.Frame({0x02, 0x00, 0x00, 0x20, 0x00});
    rig.now += rig.preset.pageProgramNs;
    EXPECT_EQ(rig.nv->securedOtp[0x20], 0xFF) << "locked down";
}

// The erase-reads setting: busy for exactly that many status reads.
TEST(SpiNorChip, EraseBusyForCountedReads) {
    Rig rig("uniform16m", Options{.eraseReads = 3});
    rig.Wren();
    rig.Frame({0xC7});
    // One frame reads four status bytes with the clock standing still: each byte counts as one
    // read, so three report busy and the fourth ready.
    EXPECT_EQ(rig.Read({0x05}, 4), (std::vector<uint8_t>{0x01, 0x01, 0x01, 0x00}));
}

}  // namespace
}  // namespace spinor
