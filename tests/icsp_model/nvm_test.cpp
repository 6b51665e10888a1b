// The flash controller of both profiles: busy time, programming by AND, the operations each
// family knows, the kept word, code protection until a bulk erase, and the stuck write bit.
#include <gtest/gtest.h>

#include <vector>

#include "icsp16_nvm.h"
#include "icsp_host.h"

namespace icsptest {
namespace {

struct Flash {
    explicit Flash(const char* preset, NvmFaults faults = {})
        : chipPreset(*FindPreset(preset)),
          image(StoreBytes(chipPreset), 0),
          nvm(chipPreset, image, faults, stats,
              [this](const std::string& s) { reports.push_back(s); }) {
        nvm.Enter();
    }
    Store& Mem() { return nvm.Memory(); }
    // NVMCON := code, then WR set at now.
    void Start(uint16_t code) {
        nvm.WriteNvmcon(code, now);
        nvm.WriteNvmcon(code | 0x8000, now);
    }
    // The bulk erase with the table write that selects it.
    void Erase() {
        nvm.WriteNvmcon(0x404F, now);
        nvm.LatchLow(0, 0);
        nvm.WriteNvmcon(0x404F | 0x8000, now);
    }
    bool Busy() { return nvm.ReadNvmcon(now) & 0x8000; }
    void Reenter() { nvm.Enter(); }

    const Preset& chipPreset;
    std::vector<uint8_t> image;
    Icsp16Stats stats{};
    std::vector<std::string> reports;
    Nvm nvm;
    uint64_t now = 1000;
};

TEST(Nvm, RowWriteAndsTheLatchesAndIsBusyForTheRowTime) {
    Flash f("b54-22016");
    f.Mem().SetWord(64, 0x0FFFF0);
    f.nvm.LatchLow(0x80, 0x1234);
    f.nvm.LatchByte(0x80, 2, 0xAB);
    f.Start(0x4001);
    EXPECT_EQ(f.Mem().Word(64), 0xAB1234u & 0x0FFFF0u);
    EXPECT_EQ(f.Mem().Word(65), 0xFFFFFFu);
    f.now += f.chipPreset.busy.row - 1;
    EXPECT_TRUE(f.Busy());
    f.nvm.WriteNvmcon(0x404F | 0x8000, f.now);
    EXPECT_EQ(f.stats.bulkErases, 0u) << "NVMCON is not taken while WR is set";
    f.now += 1;
    EXPECT_FALSE(f.Busy());
    EXPECT_TRUE(f.reports.empty());
}

// The configuration-word family selects the bulk erase with a table write after NVMCON; the
// configuration-register one does not need it.
TEST(Nvm, BulkEraseAndTheTableWriteThatSelectsIt) {
    for (const char* preset : {"a-22016", "b54-22016"}) {
        for (const bool tableWrite : {false, true}) {
            Flash f(preset);
            f.Mem().SetWord(5, 0x123456);
            f.nvm.WriteNvmcon(0x404F, f.now);
            if (tableWrite) f.nvm.LatchLow(0, 0);
            f.nvm.WriteNvmcon(0x404F | 0x8000, f.now);
            const bool needs = f.chipPreset.profile->bulkEraseNeedsTableWrite;
            EXPECT_EQ(f.Mem().Word(5) == kErased, tableWrite || !needs) << preset << tableWrite;
        }
    }
}

TEST(Nvm, ConfigurationRegisterIsReplacedNotAnded) {
    Flash f("a-22016");
    f.Mem().SetConfig(3, 0x0F);
    f.nvm.LatchLow(0xF80006, 0xFFF0);
    f.Start(0x4000);
    EXPECT_EQ(f.Mem().Config(3), 0xF0);
    EXPECT_EQ(f.nvm.Read(0xF80006), 0xF0u);
    f.now += f.chipPreset.busy.configRegister;
    f.nvm.LatchLow(0xF80000 + 2 * f.chipPreset.configRegisters, 0);
    f.Start(0x4000);
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0], "configuration write at 0xF80026, no register there");
}

TEST(Nvm, WordWriteAndTheKeptWordABulkEraseClears) {
    Flash f("b32-5632");
    EXPECT_EQ(f.nvm.Read(0x8007FE), 0xFFC35Au);
    f.nvm.LatchLow(0x10, 0x0000);
    f.Start(0x4003);
    EXPECT_EQ(f.Mem().Word(8), 0xFF0000u);
    f.now += f.chipPreset.busy.word;
    f.Erase();
    EXPECT_EQ(f.nvm.Read(0x8007FE), kErased);
    f.now += f.chipPreset.busy.bulkErase;
    f.nvm.LatchLow(0x8007FE, 0xC35A);
    f.Start(0x4003);
    EXPECT_EQ(f.nvm.Read(0x8007FE), 0xFFC35Au);
    EXPECT_EQ(f.nvm.Read(0xFF0000), f.chipPreset.deviceId);
    EXPECT_TRUE(f.reports.empty());
}

// Cleared protect bits hide program memory (reads 0, rows refused) from the next entry on,
// until a bulk erase.
TEST(Nvm, CodeProtectionUntilABulkErase) {
    struct Case {
        const char* preset;
        bool word1;  // the bits sit in configuration word 1, else in register 0
    };
    for (const Case c : {Case{"b54-22016", true}, Case{"a-22016", false}}) {
        Flash f(c.preset);
        const uint32_t last = f.chipPreset.instructions - 1;
        f.Mem().SetWord(0, 0x00AA55);
        if (c.word1) {
            f.Mem().SetWord(last, 0xFFDFFF);  // bit 13 clear
        } else {
            f.Mem().SetConfig(0, 0xF1);
        }
        EXPECT_EQ(f.nvm.Read(0), 0x00AA55u) << "not before the next entry";
        f.Reenter();
        EXPECT_TRUE(f.nvm.Protected()) << c.preset;
        EXPECT_EQ(f.nvm.Read(0), 0u);
        EXPECT_EQ(f.nvm.Read(2 * last), 0u);
        f.nvm.LatchLow(0x80, 0);
        f.Start(0x4001);
        EXPECT_EQ(f.Mem().Word(64), kErased) << "a protected row is not written";
        f.now += f.chipPreset.busy.row;
        f.Erase();
        EXPECT_FALSE(f.nvm.Protected());
        f.Reenter();
        EXPECT_EQ(f.nvm.Read(0), kErased);
        EXPECT_FALSE(f.nvm.Protected());
    }
}

TEST(Nvm, StuckWriteBitOnlyForItsKind) {
    Flash f("b54-22016", {.stuckErase = true});
    f.nvm.LatchLow(0, 0x1111);
    f.Start(0x4001);
    f.now += f.chipPreset.busy.row;
    EXPECT_FALSE(f.Busy());
    f.Erase();
    f.now += 100 * f.chipPreset.busy.bulkErase;
    EXPECT_TRUE(f.Busy());
    f.Reenter();
    EXPECT_FALSE(f.Busy()) << "a new entry starts the controller over";
}

}  // namespace
}  // namespace icsptest
