// The 0x40023C00 flash controller: keys and locks, word programming, protection, options, OTP,
// persistence and power loss.
#include <gtest/gtest.h>

#include <functional>

#include "sector_flash.h"
#include "wire_host.h"

namespace swdtest {
namespace {
using namespace sim::swd::flashreg;

struct FlashBench : Bench {
    using Bench::Bench;
    uint32_t Reg(uint32_t off) { return Read(kBase + off); }
    void SetReg(uint32_t off, uint32_t v) { Write(kBase + off, v); }
    void Unlock() {
        SetReg(kKeyr, kKey1);
        SetReg(kKeyr, kKey2);
    }
    void OptionUnlock() {
        SetReg(kOptKeyr, kOptKey1);
        SetReg(kOptKeyr, kOptKey2);
    }
    // Lets any running operation finish.
    void Settle() { now += 30'000'000'000ull; }
    uint32_t FlashWord(uint32_t off) {
        uint32_t v;
        std::memcpy(&v, Store().Flash().data() + off, 4);
        return v;
    }
    void ProgramWords(uint32_t addr, std::initializer_list<uint32_t> words) {
        Unlock();
        SetReg(kCr, 0x80000201);
        for (uint32_t w : words) {
            Write(addr, w);
            addr += 4;
            now += 20'000;
        }
    }
};

TEST(SectorFlash, KeysUnlockLockWriteBitsFirst) {
    FlashBench b;
    EXPECT_EQ(b.Reg(kCr), kCrLock);
    b.SetReg(kCr, 0x201);
    EXPECT_EQ(b.Reg(kCr), kCrLock) << "locked: CR ignores writes";
    b.Unlock();
    b.SetReg(kCr, 0x80000201);
    EXPECT_EQ(b.Reg(kCr), 0x80000201u);
    b.Write(0x08000000, 0x12345678);
    EXPECT_EQ(b.FlashWord(0), 0x12345678u) << "PG stays set after the lock";

    FlashBench wrong;
    wrong.SetReg(kKeyr, kKey1);
    EXPECT_FALSE(wrong.Write(kBase + kKeyr, 0x11111111)) << "wrong key: bus error";
    wrong.Unlock();
    EXPECT_EQ(wrong.Reg(kCr), kCrLock) << "frozen until reset";
    wrong.Write(0xE000ED0C, 0x05FA0004);
    wrong.Unlock();
    EXPECT_EQ(wrong.Reg(kCr), 0u);
}

TEST(SectorFlash, ProgramClearsBitsPreconditions) {
    FlashBench b;
    b.ProgramWords(0x08000000, {0xFFFF0000, 0x12345678});
    b.Write(0x08000000, 0x12345678);
    EXPECT_EQ(b.FlashWord(0), 0x12340000u);
    EXPECT_EQ(b.Reg(kSr) & 0xF3, 0u);

    struct Case {
        const char* what;
        uint32_t cr;
        uint32_t addr;
        int size;
        uint32_t srBit;
    } cases[] = {
        {"no PG", 0x00000200, 0x08000010, 4, kSrPgserr},
        {"size differs from PSIZE", 0x00000201, 0x08000010, 2, kSrPgperr},
    };
    for (const auto& c : cases) {
        FlashBench f;
        f.Unlock();
        f.SetReg(kCr, c.cr);
        f.Soc().Write(c.addr, c.size, 0, f.now);
        EXPECT_EQ(f.Reg(kSr) & 0xF3, c.srBit) << c.what;
        EXPECT_EQ(f.FlashWord(c.addr - 0x08000000), 0xFFFFFFFFu) << c.what;
        f.SetReg(kSr, c.srBit);
        EXPECT_EQ(f.Reg(kSr) & 0xF3, 0u) << c.what << ": write one to clear";
    }
}

TEST(SectorFlash, BusyWhileProgrammingEraseSectorOrMass) {
    FlashBench b;
    b.Unlock();
    b.SetReg(kCr, 0x201);
    b.Write(0x08004000, 0);  // sector 1
    EXPECT_EQ(b.Reg(kSr) & kSrBsy, kSrBsy);
    b.now += b.target.Chip().flash.wordProgramNs;
    EXPECT_EQ(b.Reg(kSr) & kSrBsy, 0u);
    b.Write(0x08000000, 0);  // sector 0
    b.now += 20'000;
    b.SetReg(kCr, 0x00010000 | 1 << 3 | kCrSer);  // erase sector 1
    b.Settle();
    EXPECT_EQ(b.FlashWord(0x4000), 0xFFFFFFFFu);
    EXPECT_EQ(b.FlashWord(0), 0u) << "sector 0 untouched";
    b.SetReg(kCr, 0x00010000 | kCrMer | kCrMer1);
    b.Settle();
    EXPECT_EQ(b.FlashWord(0), 0xFFFFFFFFu);
}

// EOP follows the end of a program or erase only with EOPIE; OPERR accompanies an error flag
// only with ERRIE. Both clear by writing 1.
TEST(SectorFlash, EopAndOperrNeedTheirEnables) {
    const struct {
        const char* what;
        uint32_t cr;     // PG and PSIZE, with or without the enables
        int size;        // of the write to 0x08000000
        uint32_t after;  // SR & 0xF3 once the word's time has passed
    } cases[] = {
        {"programmed", 0x00000201, 4, 0},
        {"programmed, EOPIE", 0x01000201, 4, kSrEop},
        {"wrong size", 0x00000201, 2, kSrPgperr},
        {"wrong size, ERRIE", 0x02000201, 2, kSrPgperr | kSrOperr},
    };
    for (const auto& c : cases) {
        FlashBench b;
        b.Unlock();
        b.SetReg(kCr, c.cr);
        b.Soc().Write(0x08000000, c.size, 0, b.now);
        EXPECT_EQ(b.Reg(kSr) & 0xF3, c.after & ~kSrEop) << c.what << ": while it runs";
        b.now += b.target.Chip().flash.wordProgramNs;
        EXPECT_EQ(b.Reg(kSr) & 0xF3, c.after) << c.what;
        b.SetReg(kSr, c.after);
        EXPECT_EQ(b.Reg(kSr) & 0xF3, 0u) << c.what << ": write one to clear";
    }
}

// While an erase runs, a write to the flash and a write to CR (a second start, say) stall the
// bus until its end and are taken then; an option start is refused with a sequence error.
TEST(SectorFlash, BusyStallsAccessesRefusesOptionStart) {
    FlashBench b;
    b.Unlock();
    b.SetReg(kCr, 0x00010000 | 1 << 3 | kCrSer);  // erase sector 1
    const uint64_t end = b.now + 16 * b.target.Chip().flash.sectorEraseNs;
    ASSERT_EQ(b.Reg(kSr) & kSrBsy, kSrBsy);

    const BusReply cr = b.Soc().Write(kBase + kCr, 4, 0x201, b.now);
    EXPECT_EQ(cr.doneNs, end) << "CR waits for the erase";
    EXPECT_EQ(b.Reg(kCr), 0x201u) << "and is taken at its end";
    const BusReply word = b.Soc().Write(0x08004000, 4, 0x12345678, b.now);
    EXPECT_EQ(word.doneNs, end) << "a flash write waits for the erase";
    EXPECT_EQ(b.FlashWord(0x4000), 0x12345678u) << "and programs after it";
    EXPECT_EQ(b.Soc().Read(0x08004000, 4, b.now).doneNs, end + b.target.Chip().flash.wordProgramNs)
        << "a flash read waits for the word";

    b.OptionUnlock();
    b.SetReg(kOptCr, 0x0FFFFFEE);  // level 1, start
    EXPECT_EQ(b.Reg(kSr) & 0xF3, kSrPgserr);
    b.Settle();
    EXPECT_EQ(b.Store().Options().rdp, kRdpLevel0) << "the option start was refused";
    EXPECT_EQ(b.Reg(kSr) & kSrBsy, 0u);
}

// The faults a test can ask of the controller, each from the chip's first or a later power-up.
TEST(SectorFlash, FaultsFromTheirPowerUp) {
    struct Case {
        const char* what;
        FlashFaults faults;
        std::function<bool(FlashBench&)> shows;  // the fault is visible
    };
    auto lockedAfterKeys = [](FlashBench& b) {
        b.Unlock();
        return (b.Reg(kCr) & kCrLock) != 0;
    };
    auto optionLockedAfterKeys = [](FlashBench& b) {
        b.OptionUnlock();
        return (b.Reg(kOptCr) & kOptLock) != 0;
    };
    auto busy = [](FlashBench& b) { return (b.Reg(kSr) & kSrBsy) != 0; };
    const Case cases[] = {
        {"busy", {.busy = true}, busy},
        {"lock", {.lockHeld = true}, lockedAfterKeys},
        {"option lock", {.optionLockHeld = true}, optionLockedAfterKeys},
        {"error flags",
         {.errorFlags = kSrWrperr | kSrPgserr},
         [](FlashBench& b) {
             b.SetReg(kSr, 0xF3);
             return (b.Reg(kSr) & 0xF3) == (kSrWrperr | kSrPgserr);
         }},
        {"option programming never ends",
         {.optionBusy = true},
         [](FlashBench& b) {
             b.OptionUnlock();
             b.SetReg(kOptCr, 0x0FFFAAEE);
             b.Settle();
             return (b.Reg(kSr) & kSrBsy) != 0;
         }},
    };
    for (const Case& c : cases) {
        for (int from : {1, 2}) {
            FlashBench b(*FindPreset(kDefaultPreset), {.flash = c.faults, .flashFaultsFrom = from});
            EXPECT_EQ(c.shows(b), from == 1) << c.what << " from power-up " << from;
            b.PowerCycle();
            EXPECT_TRUE(c.shows(b)) << c.what << " from power-up " << from << ", second";
        }
    }
    // An option programming that never ends stalls the flash for good.
    FlashBench b(*FindPreset(kDefaultPreset), {.flash = {.optionBusy = true}});
    b.OptionUnlock();
    b.SetReg(kOptCr, 0x0FFFAAEE);
    b.Settle();
    EXPECT_EQ(b.Soc().Read(0x08000000, 4, b.now).doneNs, ~uint64_t{0});
}

// The flash size word of the chip's signature (in KiB, bits 31..16 of 0x1FFF7A20).
// Every preset's flash size in KiB at the field its controller has it (0x1FFF7A22 for the
// sector flash).
TEST(SectorFlash, FlashSizeWord) {
    for (const ChipPreset& chip : kChipPresets) {
        if (!chip.flash.sizeField) continue;
        if (chip.flash.kind == sim::swd::FlashKind::kSectorFlash) {
            EXPECT_EQ(chip.flash.sizeField, 0x1FFF7A22u) << chip.name;
        }
        Bench b(chip);
        EXPECT_EQ(b.Soc().Read(chip.flash.sizeField, 2, b.now).value, chip.flash.flashBytes >> 10)
            << chip.name;
    }
}

TEST(SectorFlash, OptionWriteLockRdpRegression) {
    FlashBench b;
    b.ProgramWords(0x08000000, {0x11223344});
    b.OptionUnlock();
    EXPECT_EQ(b.Reg(kOptCr) & 1, 0u);
    b.SetReg(kOptCr, 0xFFFFFFFF);  // level 1, start and lock in one write
    EXPECT_EQ(b.Reg(kOptCr) & 1, 1u);
    EXPECT_EQ(b.Reg(kSr) & kSrBsy, kSrBsy);
    b.Settle();
    EXPECT_EQ(b.Store().Options().rdp, 0xFF);
    EXPECT_EQ(b.FlashWord(0), 0x11223344u) << "raising the level keeps the data";

    b.PowerCycle();
    EXPECT_FALSE(b.Soc().Read(0x08000000, 4, b.now).ok) << "level 1: the debugger can't read";
    EXPECT_TRUE(b.Soc().Read(0x1FFF7800, 4, b.now).ok) << "OTP stays readable";
    b.OptionUnlock();
    b.SetReg(kOptCr, 0x0FFFAAEF);
    b.Settle();
    EXPECT_EQ(b.FlashWord(0), 0xFFFFFFFFu) << "level 1 to 0 erases the flash";
    EXPECT_EQ(b.Store().Options().rdp, kRdpLevel0);
    EXPECT_EQ(b.Read(0x1FFFC000) & 0xFFFF, 0xAAECu);
}

TEST(SectorFlash, Level2IsIrreversibleAndSilencesDebugPort) {
    FlashBench b;
    b.OptionUnlock();
    b.SetReg(kOptCr, 0x0FFFCCEE);
    b.Settle();
    b.OptionUnlock();
    b.SetReg(kOptCr, 0x0FFFAAEE);
    b.Settle();
    EXPECT_EQ(b.Store().Options().rdp, kRdpLevel2);
    b.PowerCycle();
    WireHost host(b);
    uint32_t v = 0;
    host.SwitchToSwd();
    EXPECT_EQ(host.DpRead(0, v), 7);
}

TEST(SectorFlash, WriteProtectSectorBank2Optcr1) {
    FlashBench b;
    b.OptionUnlock();
    b.SetReg(kOptCr1, 0x0FFE0000);  // bank 2: sector 12 protected
    b.SetReg(kOptCr, 0x0FFDAAEE);   // bank 1: sector 1 protected, start
    b.Settle();
    EXPECT_EQ(b.Store().Options().nwrp1, 0x0FFD);
    EXPECT_EQ(b.Store().Options().nwrp2, 0x0FFE);
    b.OptionUnlock();
    b.SetReg(kOptCr, 0x0FFFAAEE);
    b.SetReg(kOptCr1, 0x0FFF0000);  // after the start: comes too late for this write
    b.Settle();
    EXPECT_EQ(b.Store().Options().nwrp2, 0x0FFE);

    b.PowerCycle();
    b.ProgramWords(0x08004000, {0});
    EXPECT_EQ(b.Reg(kSr) & kSrWrperr, 0u) << "sector 1 was freed again";
    b.ProgramWords(0x08100000, {0});
    EXPECT_EQ(b.Reg(kSr) & kSrWrperr, kSrWrperr) << "sector 12 still protected";
    EXPECT_EQ(b.FlashWord(0x100000), 0xFFFFFFFFu);
}

TEST(SectorFlash, OtpProgramsOnceAndLockBytesFreezeBlocks) {
    FlashBench b;
    b.ProgramWords(0x1FFF7800, {0xA5A5A5A5});
    b.ProgramWords(0x1FFF7A00, {0xFFFFFF00});  // lock block 0 only
    b.ProgramWords(0x1FFF7804, {0x5A5A5A5A});
    EXPECT_EQ(b.Reg(kSr) & kSrWrperr, kSrWrperr);
    b.SetReg(kSr, kSrWrperr);
    b.ProgramWords(0x1FFF7820, {0x01020304});
    EXPECT_EQ(b.Reg(kSr) & kSrWrperr, 0u) << "block 1 is still open";
    EXPECT_EQ(b.Read(0x1FFF7800), 0xA5A5A5A5u);
    EXPECT_EQ(b.Read(0x1FFF7804), 0xFFFFFFFFu);
    EXPECT_EQ(b.Read(0x1FFF7820), 0x01020304u);
}

TEST(SectorFlash, PersistsAndPowerLossCorruptsWord) {
    FlashBench b;
    b.ProgramWords(0x08000000, {0x0BADF00D});
    {
        Bench again(b.target.Chip());
        again.store = b.store;
        CortexMTarget reopened(b.target.Chip(), again.Env());
        const auto& flash = static_cast<const SectorFlashController&>(reopened.Soc().Flash());
        EXPECT_EQ(flash.Store().Flash()[0], 0x0D) << "a new process sees the chip's memory";
    }
    b.Unlock();
    b.SetReg(kCr, 0x201);
    b.Write(0x08000008, 0x00000000);
    b.now += b.target.Chip().flash.wordProgramNs / 2;
    b.PowerCycle();
    const uint32_t cut = b.FlashWord(8);
    EXPECT_NE(cut, 0u);
    EXPECT_NE(cut, 0xFFFFFFFFu);
    EXPECT_EQ(b.FlashWord(0), 0x0BADF00Du) << "finished words are kept";
}

}  // namespace
}  // namespace swdtest
