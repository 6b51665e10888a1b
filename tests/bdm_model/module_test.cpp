// The BDM chips' flash modules against their published register descriptions, driven through
// the chip's address space with explicit moments: the command-register module of the 16-bit
// parts and the byte-wide module of the 8-bit parts.
#include <gtest/gtest.h>

#include "wire_host.h"

namespace {
using namespace bdmtest;

constexpr uint64_t kUs = 1000;

// The command-register module at 0x0100 of the "paged" preset, at 8 MHz.
struct CommandFixture {
    Bench b{*FindPreset("paged")};
    uint64_t now = 0;
    uint8_t Fstat() { return b.chip.Read(0x0106, now); }
    void Word(int index, uint16_t w) {
        b.chip.Write(0x0102, static_cast<uint8_t>(index), now);
        b.chip.Write(0x010A, static_cast<uint8_t>(w >> 8), now);
        b.chip.Write(0x010B, static_cast<uint8_t>(w), now);
    }
    void Phrase(uint32_t global, uint8_t fill) {
        Word(0, static_cast<uint16_t>(0x0600 | global >> 16));
        Word(1, static_cast<uint16_t>(global));
        for (int i = 2; i < 6; ++i) Word(i, static_cast<uint16_t>(fill << 8 | fill));
    }
    void Launch() { b.chip.Write(0x0106, 0x80, now); }
    // A memory byte, once the module has finished what ended by now.
    uint8_t At(uint32_t global, Memory m = Memory::kProgram) {
        Fstat();
        return b.chip.Store().Byte(m, global);
    }
};

TEST(BdmCommandModule, NoDividerIsAnAccessError) {
    CommandFixture f;
    f.Phrase(0x7F0000, 0x00);
    f.Launch();
    EXPECT_EQ(f.Fstat(), 0xA0) << "CCIF and ACCERR";
    EXPECT_EQ(f.At(0x7F0000), 0xFF);
    f.b.chip.Write(0x0100, 7, f.now);
    f.Launch();
    EXPECT_EQ(f.Fstat(), 0xA0) << "no launch while ACCERR is set";
    f.b.chip.Write(0x0106, 0x30, f.now);
    EXPECT_EQ(f.Fstat(), 0x80);
    f.Launch();
    EXPECT_EQ(f.Fstat(), 0x00) << "busy";
}

TEST(BdmCommandModule, PhraseTimeAndSecondProgram) {
    CommandFixture f;
    f.b.chip.Write(0x0100, 7, f.now);  // 8 MHz / 8
    f.Phrase(0x7F0008, 0x5F);
    f.Launch();
    EXPECT_EQ(f.b.counts.programFclkHz, 1'000'000u);
    f.now = 225 * kUs;
    EXPECT_EQ(f.Fstat(), 0x00);
    EXPECT_EQ(f.At(0x7F0008), 0xFF);
    f.now = 227 * kUs;
    EXPECT_EQ(f.Fstat(), 0x80);
    EXPECT_EQ(f.At(0x7F0008), 0x5F);
    EXPECT_EQ(f.b.counts.unitsProgrammedTwice, 0u);
    f.Phrase(0x7F0008, 0xF3);
    f.Launch();
    f.now += 300 * kUs;
    EXPECT_EQ(f.At(0x7F000F), 0x53) << "bits only cleared";
    EXPECT_EQ(f.b.counts.unitsProgrammedTwice, 1u);
}

TEST(BdmCommandModule, RefusesWhatTheModuleCannotDo) {
    struct Case {
        const char* name;
        void (*set)(CommandFixture&);
        uint8_t fstat;
    };
    const Case cases[] = {
        {"unaligned phrase", [](CommandFixture& f) { f.Phrase(0x7F0004, 0); }, 0xA0},
        {"not program flash", [](CommandFixture& f) { f.Phrase(0x6F0000, 0); }, 0xA0},
        {"no data words",
         [](CommandFixture& f) {
             f.Word(0, 0x1110);
             f.Word(1, 0);
         },
         0xA0},
        {"unknown command", [](CommandFixture& f) { f.Word(0, 0x4200); }, 0xA0},
        {"protected",
         [](CommandFixture& f) {
             f.Phrase(0x7F0000, 0);
             f.b.chip.Write(0x0108, 0x7F, f.now);
         },
         0x90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        f.b.chip.Write(0x0100, 7, f.now);
        c.set(f);
        f.Launch();
        EXPECT_EQ(f.Fstat(), c.fstat);
        EXPECT_EQ(f.b.counts.launches, 0u);
    }
}

TEST(BdmCommandModule, DataWordsEraseAllAndUnsecure) {
    CommandFixture f;
    f.b.chip.Write(0x0100, 7, f.now);
    f.Word(0, 0x1110);
    f.Word(1, 0x0010);
    f.Word(2, 0x1234);
    f.Word(3, 0x5678);
    f.Launch();
    f.now += 200 * kUs;
    EXPECT_EQ(f.At(0x100011, Memory::kData), 0x34);
    EXPECT_EQ(f.At(0x100013, Memory::kData), 0x78);
    EXPECT_EQ(f.At(0x100014, Memory::kData), 0xFF) << "two words only";
    for (const uint8_t command : {0x08, 0x0B}) {
        SCOPED_TRACE(command);
        f.b.chip.Store().Program()[0] = 0;
        f.Word(0, static_cast<uint16_t>(command << 8));
        f.b.chip.Write(0x0102, 0, f.now);
        f.Launch();
        f.now += 99 * 1000 * kUs;
        EXPECT_EQ(f.Fstat(), 0x00) << "erasing for 100 ms at 1 MHz";
        f.now += 2 * 1000 * kUs;
        EXPECT_EQ(f.Fstat(), 0x80);
        EXPECT_EQ(f.At(0x700000), 0xFF);
        EXPECT_EQ(f.At(0x100011, Memory::kData), 0xFF);
        EXPECT_EQ(f.At(0x7FFF0F), command == 0x0B ? 0xFE : 0xFF) << "unsecure leaves it open";
    }
}

TEST(BdmCommandModule, PowerLossLosesARunningCommand) {
    for (const uint64_t lossUs : {100, 300}) {
        CommandFixture f;
        f.b.chip.Write(0x0100, 7, f.now);
        f.Phrase(0x7F0000, 0x00);
        f.Launch();
        f.b.chip.PowerDown(lossUs * kUs);
        EXPECT_EQ(f.At(0x7F0000), lossUs > 226 ? 0x00 : 0xFF) << lossUs;
    }
}

// The byte-wide module at 0x1820 of the "eeprom" preset.
struct ByteFixture {
    Bench b{*FindPreset("eeprom")};
    uint64_t now = 0;
    uint8_t Fstat() { return b.chip.Read(0x1825, now); }
    void Command(uint32_t address, uint8_t value, uint8_t command) {
        b.chip.Write(address, value, now);
        b.chip.Write(0x1826, command, now);
        b.chip.Write(0x1825, 0x80, now);
    }
    // 7.8 MHz / 40 for a flash clock near 200 kHz.
    void Divider() { b.chip.Write(0x1820, 39, now); }
    uint8_t At(uint32_t global, Memory m = Memory::kProgram) {
        Fstat();
        return b.chip.Store().Byte(m, global);
    }
    double FclkUs() { return 40e6 / b.chip.Clock().Hz(); }
};

TEST(BdmByteModule, OutOfOrderIsRefused) {
    {
        ByteFixture f;
        f.Command(0x2000, 0x00, 0x20);
        EXPECT_EQ(f.Fstat(), 0xD0) << "FACCERR without FCDIV";
        EXPECT_EQ(f.At(0x2000), 0xFF);
    }
    ByteFixture f;
    f.Divider();
    f.b.chip.Write(0x1826, 0x20, f.now);
    EXPECT_EQ(f.Fstat(), 0xD0) << "FCMD before the array write";
    f.b.chip.Write(0x1825, 0x10, f.now);
    EXPECT_EQ(f.Fstat(), 0xC0);
}

TEST(BdmByteModule, ByteAndBurstProgramTimes) {
    ByteFixture f;
    f.Divider();
    const double cycle = f.FclkUs();
    f.Command(0x2000, 0x3C, 0x25);
    EXPECT_EQ(f.Fstat(), 0x80) << "FCBEF: another may follow; FCCF: not done";
    f.Command(0x2001, 0x0F, 0x25);
    EXPECT_EQ(f.Fstat(), 0x00) << "one running, one waiting";
    f.now = static_cast<uint64_t>((9 + 4) * cycle * kUs) + 10;
    EXPECT_EQ(f.Fstat(), 0xC0) << "the second, a burst byte, takes 4 cycles";
    EXPECT_EQ(f.At(0x2000), 0x3C);
    EXPECT_EQ(f.At(0x2001), 0x0F);
    f.Command(0x2000, 0xF0, 0x20);
    f.now += static_cast<uint64_t>(9 * cycle * kUs) + 10;
    EXPECT_EQ(f.At(0x2000), 0x30);
    EXPECT_EQ(f.b.counts.unitsProgrammedTwice, 1u);
}

TEST(BdmByteModule, MassEraseAndBlankCheckPerArray) {
    ByteFixture f;
    f.Divider();
    FlashStore& s = f.b.chip.Store();
    s.Program()[0x3000] = 0x00;
    s.Data()[0x10] = 0x00;
    const uint64_t erase = static_cast<uint64_t>(20000 * f.FclkUs() * kUs) + 10;
    f.Command(0x17FF, 0xFF, 0x41);  // into the EEPROM window
    f.now += erase;
    EXPECT_EQ(f.At(0x10, Memory::kData), 0xFF);
    EXPECT_EQ(f.At(0x3000), 0x00) << "the flash is another array";
    f.Command(0xFFFF, 0xFF, 0x05);
    f.now += 100 * kUs;
    EXPECT_EQ(f.Fstat(), 0xC0) << "not blank";
    f.Command(0xFFFF, 0xFF, 0x41);
    f.now += erase;
    f.Command(0xFFFF, 0xFF, 0x05);
    f.now += 100 * kUs;
    EXPECT_EQ(f.Fstat(), 0xC4);
    EXPECT_EQ(f.b.counts.eraseFclkHz, f.b.counts.programFclkHz);
}

TEST(BdmByteModule, ProtectionRefusesTheProtectedRange) {
    ByteFixture f;
    f.Divider();
    f.b.chip.Write(0x1824, 0xFC, f.now);  // protected from 0xFE00
    f.Command(0xFE00, 0x00, 0x20);
    EXPECT_EQ(f.Fstat(), 0xE0) << "FPVIOL";
    f.b.chip.Write(0x1825, 0x20, f.now);
    f.Command(0xFDFF, 0x00, 0x20);
    f.now += 1000 * kUs;
    EXPECT_EQ(f.At(0xFDFF), 0x00);
}

}  // namespace
