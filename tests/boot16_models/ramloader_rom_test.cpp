// The boot ROM with its RAM loader on its own: the download's checks, the hand-over, the
// block CRC and the answers' times.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "program.h"  // the loader program's CRC
#include "targets/ramloader/boot_rom.h"

namespace ramloader {
namespace {

using Bytes = std::vector<uint8_t>;

// One byte the ROM sent back. afterNs runs to the end of that byte's frame, so a test can hold an
// answer against a fixed wait.
struct Answer {
    uint8_t value;
    uint64_t afterNs;  // after the last byte sent
};

// A ROM on 64 KiB of erased flash, powered up and ready for its first byte. rom gets flash and
// stats in its constructor, so both have to be declared before it.
struct Rig {
    explicit Rig(const Options& o = {}) : flash(0x10000, 0xFF), rom(kPresets[0], flash, stats, o) {
        rom.PowerUp();
    }
    // Sends the bytes one frame time plus 1 us apart, then drains the answers with no time limit.
    // The rate is read from the ROM again for each byte, so the host follows a rate change.
    // Afterwards now stands at the end of the last answer, and the next call starts behind it.
    std::vector<Answer> Send(const Bytes& bytes) {
        for (uint8_t b : bytes) {
            now += sim::UartFrameNs({}, rom.Baud()) + 1000;
            rom.Receive({b, now, rom.Baud()}, {});
        }
        std::vector<Answer> out;
        sim::UartByte r;
        // Kept apart because now moves on while the answers are drained.
        const uint64_t sent = now;
        while (rom.Next(std::numeric_limits<uint64_t>::max(), r)) {
            now = std::max(now, r.endNs);
            out.push_back({r.value, r.endNs - sent});
        }
        return out;
    }
    Bytes Values(const Bytes& bytes) {
        Bytes v;
        for (const Answer& a : Send(bytes)) v.push_back(a.value);
        return v;
    }
    // The header, the image and the sum (spoiled by sumOffset).
    Bytes Download(const Bytes& image, uint32_t address = 0x190, uint8_t sumOffset = 0) {
        Bytes d;
        // Address and length go high byte first: 0x190 becomes 00 01 90, and 920 bytes (0x398)
        // become 03 98.
        for (int shift = 16; shift >= 0; shift -= 8)
            d.push_back(static_cast<uint8_t>(address >> shift));
        d.push_back(static_cast<uint8_t>(image.size() >> 8));
        d.push_back(static_cast<uint8_t>(image.size()));
        for (uint8_t b : image) d.push_back(b);
        // The low 8 bits of the sum over header and image. Any sumOffset other than 0 makes it
        // wrong while the rest stays right.
        d.push_back(static_cast<uint8_t>(std::accumulate(d.begin(), d.end(), 0u) + sumOffset));
        return d;
    }
    // An image of the accepted size that starts with the preset's tag, the rest 0xFF. The tag is
    // what makes the ROM run it: an all-zero image of the same size downloads but stays silent.
    Bytes Loader() const {
        Bytes image(920, 0xFF);
        const std::string tag(kPresets[0].loaderTag);
        std::copy(tag.begin(), tag.end(), image.begin());
        return image;
    }
    // The whole hand-over in its fixed order: 0x18 to the ROM, the download, 0x18 again to the
    // started loader, then the 0x40 command. The rate is 38400 at the end against 4800 at
    // power-up, and Send picks that up by itself.
    void Start() {
        EXPECT_EQ(Values({0x18}), Bytes{0x11});
        EXPECT_EQ(Values(Download(Loader())), Bytes{0x01});
        EXPECT_EQ(Values({0x18}), Bytes{0x11});
        EXPECT_EQ(Values({0x40, 0, 0, 0, 0}), Bytes{'1'});
        EXPECT_DOUBLE_EQ(rom.Baud(), 38400);
    }

    Bytes flash;
    Stats stats{};
    BootRom rom;
    uint64_t now = 0;
};

TEST(RamLoaderRom, CrcIsXmodemInTheModelAndTheProgram) {
    const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x31C3 is the well-known XMODEM check value for the digits 1 to 9. Inside this namespace a
    // plain Crc16 would find the model's function, so the program's needs the leading colons.
    EXPECT_EQ(ramloader::Crc16(check), 0x31C3);
    EXPECT_EQ(::Crc16(check), 0x31C3);
    const Bytes block(512, 0xA5);
    EXPECT_EQ(::Crc16(block), ramloader::Crc16(block));
}

TEST(RamLoaderRom, TakesOnlyItsOwnLoaderHeaderLengthAndSum) {
    struct Case {
        const char* name;
        uint32_t address;
        size_t length;
        uint8_t sumOffset;
        uint8_t answer;
    };
    // Each of the first three rows spoils one thing and leaves the others right, so a refusal can
    // only come from that check.
    for (const Case& c : {Case{"address", 0x200, 920, 0, 0x00}, Case{"length", 0x190, 919, 0, 0x00},
                          Case{"sum", 0x190, 920, 1, 0x00}, Case{"right", 0x190, 920, 0, 0x01}}) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so the download count starts at 0 and a refused download leaves
        // nothing behind for the next.
        Rig rig;
        EXPECT_EQ(rig.Values({0x18}), Bytes{0x11});
        Bytes image = rig.Loader();
        // Download takes the length field and the sum from the resized image, so the 919-byte case
        // is consistent in itself and wrong only in its length.
        image.resize(c.length, 0xFF);
        EXPECT_EQ(rig.Values(rig.Download(image, c.address, c.sumOffset)), Bytes{c.answer});
        EXPECT_EQ(rig.stats.downloads, c.answer == 0x01 ? 1u : 0u);
    }
    // A loader of the right size whose code is not this chip's runs off into nothing.
    Rig rig;
    rig.Values({0x18});
    // Still answered 0x01, as address, length and sum are right. The content shows only in the
    // silence after the next 0x18.
    EXPECT_EQ(rig.Values(rig.Download(Bytes(920, 0x00))), Bytes{0x01});
    EXPECT_EQ(rig.Values({0x18}), Bytes{});
}

TEST(RamLoaderRom, BlocksWithTheirCrcAndAndProgramming) {
    Rig rig;
    rig.Start();
    Bytes block(512, 0x0F);
    const uint16_t crc = ramloader::Crc16(block);
    // The address goes low byte first: 00 02 is 0x200. The command is answered before the 512 data
    // bytes and their CRC follow.
    EXPECT_EQ(rig.Values({0x08, 0x00, 0x02, 0xFF}), (Bytes{'0', '1'}));
    Bytes sent = block;
    sent.push_back(static_cast<uint8_t>(crc >> 8));
    // The CRC follows the data high byte first. Flipping its lowest bit spoils just this last
    // byte.
    sent.push_back(static_cast<uint8_t>(crc ^ 1));
    EXPECT_EQ(rig.Values(sent), (Bytes{'0', 'C'})) << "a CRC that does not match";
    EXPECT_EQ(rig.flash[0x200], 0xFF);

    sent.back() = static_cast<uint8_t>(crc);
    // A refused block ends its command, so the command is sent again before the corrected data.
    EXPECT_EQ(rig.Values({0x08, 0x00, 0x02, 0xFF}), (Bytes{'0', '1'}));
    EXPECT_EQ(rig.Values(sent), (Bytes{'0', '1'}));
    // Written over 0x0F without an erase, 0xF3 leaves 0x0F & 0xF3 = 0x03.
    block.assign(512, 0xF3);
    const uint16_t crc2 = ramloader::Crc16(block);
    block.push_back(static_cast<uint8_t>(crc2 >> 8));
    block.push_back(static_cast<uint8_t>(crc2));
    EXPECT_EQ(rig.Values({0x08, 0x00, 0x02, 0xFF}), (Bytes{'0', '1'}));
    EXPECT_EQ(rig.Values(block), (Bytes{'0', '1'}));
    EXPECT_EQ(rig.flash[0x200], 0x03) << "programming only clears bits";
    // 10 02 is address 0x210, which is no multiple of 512, so the command is refused before any
    // data.
    EXPECT_EQ(rig.Values({0x08, 0x10, 0x02, 0xFF}), (Bytes{'0', 'A'})) << "off the block grid";

    const Bytes read = rig.Values({0x28, 0x00, 0x02, 0xFF});
    // Two codes, 512 data bytes, two more bytes and the closing status make 517. The assertion
    // stops the test before read[2] could index a short answer.
    ASSERT_EQ(read.size(), 2u + 512 + 2 + 1);
    EXPECT_EQ(read[2], 0x03);
    EXPECT_EQ(read.back(), '1');
}

// The program waits 40 ms before it takes the blank check's result and 4000 ms before the
// erase's: the model answers within those.
TEST(RamLoaderRom, BlankCheckAndEraseFixedWaits) {
    Rig rig;
    rig.Start();
    // The first answer is to the command, the second is the result, so it is the second one's time
    // that counts.
    std::vector<Answer> blank = rig.Send({0x48, 0x00, 0x00, 0xFF});
    ASSERT_EQ(blank.size(), 2u);
    EXPECT_EQ(blank[1].value, '1');
    EXPECT_LT(blank[1].afterNs, 40'000'000u);
    // One byte cleared directly in the flash is enough to turn the same check from '1' to 'B', and
    // gives the erase something to undo.
    rig.flash[0x1234] = 0;
    blank = rig.Send({0x48, 0x00, 0x00, 0xFF});
    ASSERT_EQ(blank.size(), 2u);
    EXPECT_EQ(blank[1].value, 'B');
    const std::vector<Answer> erase = rig.Send({0x38, 0x00, 0x00, 0xFF});
    ASSERT_EQ(erase.size(), 2u);
    EXPECT_EQ(erase[1].value, '1');
    EXPECT_LT(erase[1].afterNs, 4'000'000'000u);
    EXPECT_EQ(rig.flash[0x1234], 0xFF);
}

TEST(RamLoaderRom, PowerOffClearsTheLoader) {
    Rig rig;
    rig.Start();
    // Start left the rate at 38400 with the loader running. Both have to be gone after the power
    // cycle, and the last 0x18 is sent at 4800 again.
    rig.rom.PowerOff();
    rig.rom.PowerUp();
    EXPECT_FALSE(rig.rom.LoaderRunning());
    EXPECT_DOUBLE_EQ(rig.rom.Baud(), 4800);
    EXPECT_EQ(rig.Values({0x18}), Bytes{0x11});
}

}  // namespace
}  // namespace ramloader
