#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chip.h"

namespace mcu8isp {
namespace {

using Bytes = std::vector<uint8_t>;

struct Rig {
    Rig()
        : p(kPresets[0]),
          image(ImageBytes(p), 0),
          counters(std::make_unique<Counters>()),
          chip(p, image, *counters, [this] { return now; }) {
        chip.PowerUp();
        chip.ResetHigh();
    }
    Bytes Send(const Bytes& bytes, bool clocked = true) {
        Bytes out;
        for (uint8_t b : bytes) out.push_back(chip.Transfer(b, clocked));
        now += 50'000'000;
        return out;
    }
    Bytes CodePage(uint8_t command, uint32_t address, uint8_t fill) {
        Bytes frame{command, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
        frame.resize(3 + kCodePage, fill);
        return frame;
    }

    const Preset& p;
    Bytes image;
    std::unique_ptr<Counters> counters;
    uint64_t now = 0;
    Chip chip;
};

// Nothing but the programming enable is taken before it; it answers with its echo. Code pages
// program by AND, the chip erase sets them back.
TEST(Mcu8IspChip, EnableThenPagesAnd) {
    Rig rig;
    rig.Send(rig.CodePage(0x50, 0x100, 0x00));
    EXPECT_EQ(rig.chip.Code()[0x100], 0xFF) << "before the enable";
    EXPECT_EQ(rig.Send({0xAC, 0x53, 0xFF, 0xFF})[3], 0x69);
    rig.Send(rig.CodePage(0x50, 0x100, 0xF0));
    rig.Send(rig.CodePage(0x50, 0x100, 0x3C));
    EXPECT_EQ(rig.chip.Code()[0x13F], 0x30);
    const Bytes read = rig.Send(rig.CodePage(0x30, 0x100, 0xFF));
    EXPECT_EQ(read[3 + 63], 0x30);
    rig.Send({0xAC, 0x9F, 0xFF, 0xFF});
    EXPECT_EQ(rig.chip.Code()[0x13F], 0xFF);
}

// Reset low ends programming mode; without a clock the chip hears nothing at all.
TEST(Mcu8IspChip, ResetAndClock) {
    Rig rig;
    rig.Send({0xAC, 0x53, 0xFF, 0xFF});
    rig.chip.ResetLow();
    rig.chip.ResetHigh();
    EXPECT_EQ(rig.Send({0x28, 0x00, 0x30, 0xFF})[3], 0xFF) << "not enabled again yet";
    EXPECT_EQ(rig.Send({0xAC, 0x53, 0xFF, 0xFF}, false)[3], 0xFF);
    EXPECT_EQ(rig.Send({0x28, 0x00, 0x30, 0xFF})[3], 0xFF) << "the enable went unheard";
    rig.Send({0xAC, 0x53, 0xFF, 0xFF});
    EXPECT_EQ(rig.Send({0x28, 0x00, 0x30, 0xFF})[3], 0x1E);
    EXPECT_EQ(rig.counters->noClockBytes, 4u);
}

}  // namespace
}  // namespace mcu8isp
