#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chip.h"

namespace dataflash {
namespace {

using Bytes = std::vector<uint8_t>;

struct Rig {
    explicit Rig(Options options = {})
        : preset(*FindPreset("dataflash4m")),
          array(ArrayBytes(preset), 0xFF),
          nv(std::make_unique<NvRegisters>()),
          counters(std::make_unique<Counters>()),
          chip(
              preset, array, *nv, *counters, [this] { return now; }, options) {
        chip.PowerUp();
    }
    // One chip-select cycle; the bytes clocked out after the ones sent.
    Bytes Frame(const Bytes& bytes, const Bytes& data = {}, size_t read = 0) {
        chip.Select();
        for (uint8_t b : bytes) chip.Transfer(b);
        for (uint8_t b : data) chip.Transfer(b);
        Bytes out;
        for (size_t i = 0; i < read; ++i) out.push_back(chip.Transfer(0xFF));
        chip.Deselect();
        return out;
    }
    // An address of page p, byte b with 264-byte pages.
    static Bytes At(uint8_t op, uint32_t page, uint32_t byte) {
        const uint32_t a = page << 9 | byte;
        return {op, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                static_cast<uint8_t>(a)};
    }
    Bytes Page(uint32_t page) const {
        return Bytes(array.begin() + page * kPageBytes, array.begin() + (page + 1) * kPageBytes);
    }
    void Wait() { now += 1'000'000'000; }

    const Preset& preset;
    Bytes array;
    std::unique_ptr<NvRegisters> nv;
    std::unique_ptr<Counters> counters;
    uint64_t now = 0;
    Chip chip;
};

// Buffer writes wrap at the end of the 264-byte buffer; 0x88 ANDs the buffer into the page,
// 0x83 erases it first.
TEST(DataFlashChip, BufferWrapsProgramsWithOrWithoutErase) {
    Rig rig;
    rig.Frame(Rig::At(0x84, 0, 0), Bytes(264, 0x0F));
    rig.Frame(Rig::At(0x84, 0, 260), {1, 2, 3, 4, 5, 6});
    rig.Frame(Rig::At(0x83, 7, 0));
    Bytes want(264, 0x0F);
    want[260] = 1, want[261] = 2, want[262] = 3, want[263] = 4, want[0] = 5, want[1] = 6;
    EXPECT_EQ(rig.Page(7), want);
    EXPECT_TRUE(rig.chip.Busy());
    rig.Wait();
    rig.Frame(Rig::At(0x84, 0, 0), Bytes(264, 0xF3));
    rig.Frame(Rig::At(0x88, 7, 0));
    for (uint8_t& b : want) b &= 0xF3;
    EXPECT_EQ(rig.Page(7), want);
    rig.Wait();
    rig.Frame(Rig::At(0x83, 7, 0));
    EXPECT_EQ(rig.Page(7), Bytes(264, 0xF3));
}

// The continuous read runs on through the pages and from the last one round to the first; page
// numbers past the array wrap, as the chip ignores the address bits above them.
TEST(DataFlashChip, ContinuousReadAndAddressWrap) {
    Rig rig;
    rig.array[2047 * 264 + 263] = 0x11;
    rig.array[0] = 0x22;
    EXPECT_EQ(rig.Frame(Rig::At(0x03, 2047, 263), {}, 2), (Bytes{0x11, 0x22}));
    EXPECT_EQ(rig.Frame(Rig::At(0x03, 2048, 0), {}, 1), (Bytes{0x22})) << "page 2048 is page 0";
    rig.array[5 * 264] = 0x33;
    EXPECT_EQ(rig.Frame(Rig::At(0x03, 4, 263), {}, 2)[1], 0x33) << "byte 263, then the next page";
}

// While a program runs only status reads and the other buffer are taken.
TEST(DataFlashChip, BusyTakesOnlyStatusAndTheOtherBuffer) {
    Rig rig;
    rig.Frame(Rig::At(0x88, 3, 0));
    EXPECT_EQ(rig.Frame({0xD7}, {}, 2), (Bytes{0x1C, 0x1C}));
    rig.Frame(Rig::At(0x84, 0, 0), {0x00});
    rig.Frame(Rig::At(0x87, 0, 0), {0x00});
    rig.Frame(Rig::At(0x81, 9, 0));
    EXPECT_EQ(rig.counters->ignoredBusy, 2u) << "buffer 1 and the page erase";
    rig.now += rig.preset.pageProgramNs;
    EXPECT_EQ(rig.Frame({0xD7}, {}, 1), (Bytes{0x9C}));
    EXPECT_EQ(rig.Frame(Rig::At(0xD4, 0, 0), {0x00}, 1), (Bytes{0xFF})) << "buffer 1 untouched";
    EXPECT_EQ(rig.Frame(Rig::At(0xD6, 0, 0), {0x00}, 1), (Bytes{0x00})) << "buffer 2 written";
}

// The protection register: erased to 0xFF, then programmed, nine bytes wrap to byte 0;
// protected sectors refuse only while protection is on, locked ones always, without a word.
TEST(DataFlashChip, ProtectionAndLockdown) {
    Rig rig;
    rig.Frame({0x3D, 0x2A, 0x7F, 0xCF});
    rig.Wait();
    rig.Frame({0x3D, 0x2A, 0x7F, 0xFC}, {0x30, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0});
    rig.Wait();
    EXPECT_EQ(rig.Frame({0x32, 0, 0, 0}, {}, 8),
              (Bytes{0xF0, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}))
        << "the ninth byte takes the first one's place";
    rig.array[8 * 264] = 0x00;
    rig.Frame(Rig::At(0x81, 8, 0));  // sector 0b, protection still off
    EXPECT_EQ(rig.array[8 * 264], 0xFF);
    rig.Wait();
    rig.Frame({0x3D, 0x2A, 0x7F, 0xA9});
    rig.array[8 * 264] = rig.array[300 * 264] = 0x00;
    rig.Frame(Rig::At(0x81, 8, 0));
    rig.Frame(Rig::At(0x81, 300, 0));  // sector 1
    EXPECT_EQ(rig.array[8 * 264], 0x00);
    EXPECT_EQ(rig.array[300 * 264], 0x00);
    EXPECT_FALSE(rig.chip.Busy()) << "refused without busy time";
    rig.Frame({0x3D, 0x2A, 0x7F, 0x9A});
    rig.Frame({0x3D, 0x2A, 0x7F, 0x30, 0x08, 0x00, 0x00});  // page 1024: sector 4
    rig.Wait();
    EXPECT_EQ(rig.Frame({0x35, 0, 0, 0}, {}, 8), (Bytes{0, 0, 0, 0, 0xFF, 0, 0, 0}));
    rig.array[1024 * 264] = 0x00;
    rig.Frame(Rig::At(0x81, 1024, 0));
    EXPECT_EQ(rig.array[1024 * 264], 0x00) << "locked down, protection off";
    rig.chip.PowerDown();
    rig.chip.PowerUp();
    EXPECT_EQ(rig.Frame({0xD7}, {}, 1)[0] & 0x02, 0) << "software protection off at power-up";
}

// The security register's 64 user bytes program once; 0x77 reads them and the factory's 64.
TEST(DataFlashChip, SecurityRegisterIsOneTime) {
    Rig rig;
    const Bytes factory = rig.Frame({0x77, 0, 0, 0}, {}, 128);
    rig.Frame({0x9B, 0, 0, 0}, Bytes(64, 0xA5));
    rig.Wait();
    rig.Frame({0x9B, 0, 0, 0}, Bytes(64, 0x00));
    const Bytes after = rig.Frame({0x77, 0, 0, 0}, {}, 128);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 64), Bytes(64, 0xA5));
    EXPECT_EQ(Bytes(after.begin() + 64, after.end()), Bytes(factory.begin() + 64, factory.end()));
    EXPECT_NE(Bytes(factory.begin() + 64, factory.end()), Bytes(64, 0xFF));
}

// Configured for 256-byte pages: status bit 0, and the page address one bit lower.
TEST(DataFlashChip, PageSize256) {
    Rig rig({.pageSize256 = true});
    EXPECT_EQ(rig.Frame({0xD7}, {}, 1), (Bytes{0x9D}));
    rig.Frame({0x84, 0, 0, 0xFE}, {1, 2, 3});
    rig.Frame({0x83, 0x00, 0x05, 0x00});  // page 5 at address bit 8
    EXPECT_EQ(rig.array[5 * 264 + 254], 1);
    EXPECT_EQ(rig.array[5 * 264 + 255], 2);
    EXPECT_EQ(rig.array[5 * 264 + 0], 3) << "the buffer wraps at 256";
}

}  // namespace
}  // namespace dataflash
