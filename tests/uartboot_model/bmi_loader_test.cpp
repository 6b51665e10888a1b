// The boot ROM of the boot-mode-index chip and the program's RAM loaders running on its core,
// without the board: the bytes a PC-side UART would send at 9600 and 312500 Bd, and what comes
// back, with its times.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "bmi_boot.h"
#include "loader_images.h"
#include "targets/swd/cortexm_target.h"

namespace uartboot {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace sim::swd;

constexpr double kRom = 9600, kLoader = 312500;
// The flash is addressed from 0x10000000, so these 65536 bytes end at 0x1000FFFF and 0x10010000 is
// the first address refused.
constexpr uint32_t kFlash = 64u << 10;

// Brings the chip to the point where a RAM loader is running: power up, the ROM handshake, then
// the upload at 9600 Bd. The target's clock callback reads now, and the flash it works on is
// store, so a test can set or inspect flash contents directly. store and target are declared
// before boot because members are built in that order.
struct Rig {
    explicit Rig(std::span<const uint8_t> loader)
        : store(kFlash, 0xFF),
          target(*FindPreset("m0-bmi-64k"), {[this] { return now; }, [] { return true; }, store}),
          boot(target.Soc(), stats, {}) {
        target.FollowSupply();
        boot.PowerUp(now);
        EXPECT_EQ(Send({0x00, 0x6C}, kRom), Bytes{0x5D});
        const uint32_t n = static_cast<uint32_t>(loader.size());
        // The length goes low byte first in 16 bits, so an image has to stay under 65536 bytes.
        EXPECT_EQ(Send({uint8_t(n), uint8_t(n >> 8), 0, 0}, kRom), Bytes{0x01});
        EXPECT_EQ(Send(Bytes(loader.begin(), loader.end()), kRom), (Bytes{0x01, 0x5A}));
        // The final byte, 0x5A, already comes at the loader's own rate, which shows that the
        // uploaded code has started and set the UART.
        EXPECT_EQ(last.baud, kLoader) << "the loader's divider";
    }
    // Moves the clock on by one frame per byte sent, so each byte is stamped with the time it
    // ends. It then drains the answers without a time limit, leaving now at the end of the last
    // one.
    Bytes Send(const Bytes& bytes, double rate = kLoader) {
        for (uint8_t b : bytes) {
            now += sim::UartFrameNs({}, rate);
            boot.Receive({b, now, rate}, {});
        }
        Bytes out;
        sim::UartByte r;
        while (boot.Next(std::numeric_limits<uint64_t>::max(), r)) {
            now = std::max(now, r.endNs);
            last = r;
            out.push_back(r.value);
        }
        return out;
    }
    // Builds the 16-byte command: 0x00, the command, address and argument high byte first, zeros,
    // then the XOR of bytes 1 to 14. For command 0x0F at 0x10001000 the address bytes cancel out
    // and the XOR is 0x0F.
    static Bytes Frame(uint8_t command, uint32_t address, uint32_t arg = 0) {
        Bytes f{0x00,
                command,
                uint8_t(address >> 24),
                uint8_t(address >> 16),
                uint8_t(address >> 8),
                uint8_t(address),
                uint8_t(arg >> 24),
                uint8_t(arg >> 16),
                uint8_t(arg >> 8),
                uint8_t(arg)};
        f.resize(15, 0);
        uint8_t x = 0;
        for (size_t i = 1; i < 15; ++i) x ^= f[i];
        f.push_back(x);
        return f;
    }

    uint64_t now = 0;
    Bytes store;
    BmiStats stats{};
    CortexMTarget target;
    BmiBoot boot;
    sim::UartByte last{};
};

// Every refused frame gets one byte other than 0x55, and the loader takes the next frame.
TEST(BmiLoader, BadFramesGetAnotherByte) {
    Bytes badXor = Rig::Frame(0x0F, 0x10001000);
    badXor[15] ^= 1;
    // Byte 0 is outside the XOR, so the checksum still holds and the first byte alone causes the
    // refusal.
    Bytes badFirst = Rig::Frame(0x0F, 0x10001000);
    badFirst[0] = 0x01;
    const struct {
        const char* name;
        Bytes frame;
        uint8_t answer;
    } cases[] = {
        {"xor", badXor, 0xE1},
        {"first byte", badFirst, 0xE1},
        {"below 0x1000", Rig::Frame(0x00, 0x10000F00), 0xE2},
        {"off a page", Rig::Frame(0x0F, 0x10001080), 0xE2},
        {"past the flash", Rig::Frame(0x0F, 0x10010000), 0xE2},
        {"erase end below start", Rig::Frame(0x03, 0x10002000, 0x10001000), 0xE2},
        {"erase past the flash", Rig::Frame(0x03, 0x10001000, 0x10010100), 0xE2},
        {"unknown command", Rig::Frame(0x22, 0x10001000), 0xE3},
    };
    for (const auto& loader :
         {std::span<const uint8_t>(RamLoaderA), std::span<const uint8_t>(RamLoaderB)}) {
        Rig rig(loader);
        for (const auto& c : cases) {
            EXPECT_EQ(rig.Send(c.frame), Bytes{c.answer}) << c.name;
            // A good read of an erased page is 0x55 and 256 bytes of 0xFF, 257 in all; it proves
            // the refused frame left nothing behind in the receiver.
            Bytes page{0x55};
            page.resize(257, 0xFF);
            EXPECT_EQ(rig.Send(Rig::Frame(0x0F, 0x10001000)), page) << "after " << c.name;
        }
        EXPECT_EQ(rig.stats.loaderFaults, 0u);
    }
}

// A page: 0x55, the data, 0x55 once written (no sooner than the page time); erase answers each
// page; the index goes to its word; nothing else of the flash changes.
TEST(BmiLoader, ProgramEraseAndIndex) {
    Rig rig(RamLoaderB);
    Bytes data(256);
    // The factor 7 is odd, so all 256 values differ and a shifted or swapped byte shows up.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
    EXPECT_EQ(rig.Send(Rig::Frame(0x00, 0x10001100)), Bytes{0x55});
    // Taken before the data goes out, because Send moves now past the answer; this is when the
    // last data byte ends.
    const uint64_t sent = rig.now + 256 * sim::UartFrameNs({}, kLoader);
    EXPECT_EQ(rig.Send(data), Bytes{0x55});
    EXPECT_GE(rig.last.endNs, sent + 2'000'000) << "the answer waits for the page program";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), rig.store.begin() + 0x1100));
    Bytes page{0x55};
    page.insert(page.end(), data.begin(), data.end());
    EXPECT_EQ(rig.Send(Rig::Frame(0x0F, 0x10001100)), page);

    // Zeros are put in four pages directly, so the pages on both sides of the erased range show
    // whether the end address 0x10001300 is exclusive.
    std::fill(rig.store.begin() + 0x1000, rig.store.begin() + 0x1400, 0x00);
    EXPECT_EQ(rig.Send(Rig::Frame(0x03, 0x10001100, 0x10001300)), (Bytes{0x55, 0x55}));
    EXPECT_EQ(rig.store[0x10FF], 0x00);
    EXPECT_TRUE(std::all_of(rig.store.begin() + 0x1100, rig.store.begin() + 0x1300,
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(rig.store[0x1300], 0x00);
    EXPECT_EQ(rig.Send(Rig::Frame(0x03, 0x10001000, 0x10001000)), Bytes{}) << "an empty range";

    // The index travels in the upper half of the address field: 0xA5C3 is stored low byte first,
    // 0xC3 at 0xE00 and 0xA5 at 0xE01.
    Bytes index = Rig::Frame(0x0E, 0xA5C30000);
    EXPECT_EQ(rig.Send(index), Bytes{0x55});
    EXPECT_EQ(rig.store[0xE00], 0xC3);
    EXPECT_EQ(rig.store[0xE01], 0xA5);
}

}  // namespace
}  // namespace uartboot
