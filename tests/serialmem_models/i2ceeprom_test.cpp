#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chip.h"

namespace i2ceeprom {
namespace {

using Bytes = std::vector<uint8_t>;

// The bus master: each line change goes to the chip with SDA as the bus resolves it.
struct Rig {
    explicit Rig(const char* preset, Options options = {})
        : p(*FindPreset(preset)),
          memory(p.size, 0xFF),
          counters(std::make_unique<Counters>()),
          chip(
              p, memory, *counters, [this] { return now; }, options) {
        chip.PowerUp();
        chip.Lines(1, 1);
    }
    void Lines(int scl, int sda) {
        scl_ = scl;
        sda_ = sda;
        chip.Lines(scl, Bus());
        chip.Lines(scl, Bus());  // the chip's answer settles
        now += 1000;
    }
    int Bus() const { return sda_ && !chip.PullsSdaLow() ? 1 : 0; }
    void Start() {
        Lines(0, 1);
        Lines(1, 1);
        Lines(1, 0);
        Lines(0, 0);
    }
    void Stop() {
        Lines(0, 0);
        Lines(1, 0);
        Lines(1, 1);
    }
    // Eight bits and the ninth clock; true when the chip acknowledged.
    bool Write(uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            Lines(0, byte >> bit & 1);
            Lines(1, byte >> bit & 1);
            Lines(0, byte >> bit & 1);
        }
        Lines(0, 1);
        Lines(1, 1);
        const bool ack = Bus() == 0;
        Lines(0, 1);
        return ack;
    }
    uint8_t Read(bool ack) {
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            Lines(0, 1);
            Lines(1, 1);
            byte = static_cast<uint8_t>(byte << 1 | Bus());
        }
        Lines(0, ack ? 0 : 1);
        Lines(1, ack ? 0 : 1);
        Lines(0, ack ? 0 : 1);
        return byte;
    }
    bool WriteAll(const Bytes& bytes) {
        bool all = true;
        for (uint8_t b : bytes) all = Write(b) && all;
        return all;
    }

    const Preset& p;
    Bytes memory;
    std::unique_ptr<Counters> counters;
    uint64_t now = 0;
    Chip chip;
    int scl_ = 1, sda_ = 1;
};

// A page write that runs past its page wraps to the page's start; the write cycle starts at the
// STOP, and the chip answers nothing until it is over.
TEST(I2cEepromChip, PageWrapAndWriteCycle) {
    Rig rig("addr16-4k");
    rig.Start();
    ASSERT_TRUE(rig.WriteAll({0xA0, 0x00, 0x3E, 1, 2, 3, 4}));
    EXPECT_EQ(rig.memory[0x3E], 0xFF) << "nothing before the STOP";
    rig.Stop();
    EXPECT_EQ((Bytes{rig.memory[0x3E], rig.memory[0x3F], rig.memory[0x20], rig.memory[0x21]}),
              (Bytes{1, 2, 3, 4}));
    rig.Start();
    EXPECT_FALSE(rig.Write(0xA0)) << "busy: no acknowledge";
    rig.now += kWriteCycleNs;
    rig.Start();
    EXPECT_TRUE(rig.Write(0xA0));
    EXPECT_EQ(rig.counters->busyPolls, 1u);
}

// A write closed by a repeated START instead of a STOP is dropped; a STOP right after the
// address starts no write cycle. Then a random read and a sequential read that rolls over.
TEST(I2cEepromChip, OnlyAStopAfterDataWrites) {
    Rig rig("addr16-4k");
    rig.memory[0xFFF] = 0x12;
    rig.memory[0] = 0x34;
    rig.Start();
    ASSERT_TRUE(rig.WriteAll({0xA0, 0x00, 0x10, 0x55}));
    rig.Start();
    ASSERT_TRUE(rig.WriteAll({0xA0, 0x0F, 0xFF}));
    rig.Stop();
    EXPECT_EQ(rig.memory[0x10], 0xFF);
    EXPECT_EQ(rig.counters->writeCycles, 0u);
    rig.Start();
    ASSERT_TRUE(rig.Write(0xA1)) << "not busy";
    EXPECT_EQ(rig.Read(true), 0x12);
    EXPECT_EQ(rig.Read(false), 0x34) << "round from the last byte to the first";
    rig.Start();
    ASSERT_TRUE(rig.Write(0xA1));
    EXPECT_EQ(rig.Read(false), 0xFF) << "the current address: byte 1";
}

// One address byte: parts up to 2 KiB take address bits 8 and up from the device byte, the
// smaller ones compare those bits with their address pins.
TEST(I2cEepromChip, DeviceByteBlocksAndPins) {
    Rig big("addr8-2k");
    big.memory[0x3FF] = 0x77;
    big.Start();
    ASSERT_TRUE(big.WriteAll({0xA6, 0xFF}));
    big.Start();
    ASSERT_TRUE(big.Write(0xA7));
    EXPECT_EQ(big.Read(false), 0x77);

    Rig small("addr8-256", {.pins = 2});
    small.Start();
    EXPECT_FALSE(small.Write(0xA0));
    small.Start();
    EXPECT_TRUE(small.Write(0xA4));
}

}  // namespace
}  // namespace i2ceeprom
