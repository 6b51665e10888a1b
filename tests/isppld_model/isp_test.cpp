// The ISP logic device's port state machine and its fuse rules, driven clock by clock.
#include <gtest/gtest.h>

#include <vector>

#include "isp_chip.h"

namespace {
using namespace sim::isppld;

constexpr uint64_t kMsNs = 1000000;

struct Bench {
    explicit Bench(const char* name) : preset(*FindPreset(name)), store(StoreBytes(preset), 0) {}
    IspChip& Chip() {
        if (!chip)
            chip = std::make_unique<IspChip>(
                preset, IspEnv{[this] { return now; }, [] { return true; },
                               [this] { return volts; }, std::span<uint8_t>(store)});
        return *chip;
    }
    // SCLK high, then low, with MODE and SDI as given; SDO as it was before the clock.
    int Clock(int mode, int sdi) {
        const int sdo = Chip().Sdo();
        now += 1000;
        Chip().SclkEdge(true, mode, sdi);
        now += 1000;
        Chip().SclkEdge(false, mode, sdi);
        return sdo;
    }
    void StateChange() { Clock(1, 1); }
    void Instruction(uint32_t code) {
        for (int i = 0; i < 5; ++i) Clock(0, (code >> i) & 1);
    }
    // From the idle state: idle ID, then into the shift state.
    uint32_t IdleId() {
        Clock(1, 0);
        uint32_t id = 0;
        for (int i = 0; i < 8; ++i) id |= uint32_t(Clock(0, 0)) << i;
        StateChange();
        return id;
    }
    void SelectRow(const std::vector<int>& bits) {
        Instruction(1);
        StateChange();
        for (int b : bits) Clock(0, b);
        StateChange();
    }
    std::vector<int> OneHot(int row) {
        std::vector<int> bits(static_cast<size_t>(preset.rows), 0);
        bits[static_cast<size_t>(row)] = 1;
        return bits;
    }
    // Loads the fields with instruction 17 and shifts n bits out with instruction 2.
    std::vector<int> IdBits(int n) {
        Instruction(17);
        StateChange();
        Clock(0, 0);
        StateChange();
        Instruction(2);
        StateChange();
        std::vector<int> bits;
        for (int i = 0; i < n; ++i) bits.push_back(Clock(0, 0));
        StateChange();
        return bits;
    }
    // A program or erase pulse of ms (instruction 7 after C data bits when data is given).
    void Pulse(uint32_t code, uint64_t ms, const std::vector<int>& data = {}) {
        if (!data.empty()) {
            Instruction(2);
            StateChange();
            for (int b : data) Clock(0, b);
            StateChange();
        }
        Instruction(code);
        StateChange();
        Clock(0, 0);
        now += ms * kMsNs;
        StateChange();
    }
    uint8_t Fuse(int row, int half, int i) {
        return Chip().Fuses()[static_cast<size_t>((row * 2 + half) * preset.halfRowFuses + i)];
    }

    IspPreset preset;
    std::vector<uint8_t> store;
    std::unique_ptr<IspChip> chip;
    uint64_t now = 0;
    double volts = 5.0;
};

uint32_t Field(const std::vector<int>& bits, int from, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint32_t(bits[static_cast<size_t>(from + i)]) << i;
    return v;
}

TEST(IspPld, StateMachineAndIdentificationFields) {
    Bench b("isp-5v");
    EXPECT_EQ(b.IdleId(), b.preset.idleId);
    EXPECT_EQ(b.Chip().State(), IspState::kShift);
    b.SelectRow(b.OneHot(0));
    const std::vector<int> bits = b.IdBits(41);
    // 0x12, 5, 0x34, 0x56, 1, 2, 3, each least significant bit first.
    const uint32_t want[7] = {0x12, 5, 0x34, 0x56, 1, 2, 3};
    int at = 0, f = 0;
    for (int width : FieldWidths(IdLayout::kStandard)) {
        EXPECT_EQ(Field(bits, at, width), want[f]) << "field " << f;
        at += width;
        ++f;
    }
}

// A one-hot row register: with R = 3 the bits 0, 1, 0 select row 1; a program pulse clears
// the fuses whose data bit is 0 in that row's first half only.
TEST(IspPld, OneHotRowAndHalfRowProgramming) {
    Bench b("isp-3v3");
    b.volts = 3.3;
    b.IdleId();
    b.SelectRow({0, 1, 0});
    std::vector<int> data(8, 1);
    data[2] = 0;
    b.Pulse(7, kIspTimesMs[7 + 1], data);
    for (int row = 0; row < 3; ++row)
        for (int half = 0; half < 2; ++half)
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(b.Fuse(row, half, i), row == 1 && half == 0 && i == 2 ? 0 : 1)
                    << row << "/" << half << "/" << i;
}

// The device's own pulse time and supply class: a shorter pulse, or a VCC of the other class,
// leaves the fuses as they were.
TEST(IspPld, PulsesTakeEffectOnlyLongEnoughAndAtTheirSupply) {
    struct Case {
        const char* preset;
        double volts;
        uint64_t ms;
        bool programmed;
    };
    const Case cases[] = {
        {"isp-5v", 5.0, 10, true},      {"isp-5v", 5.0, 9, false},  {"isp-5v", 3.3, 10, false},
        {"isp-3v3", 3.3, 1, true},      {"isp-3v3", 5.0, 1, false}, {"isp-5v-slow", 5.0, 10, false},
        {"isp-5v-slow", 5.0, 40, true},
    };
    for (const Case& c : cases) {
        Bench b(c.preset);
        b.volts = c.volts;
        b.IdleId();
        b.SelectRow(b.OneHot(0));
        b.Pulse(8, c.ms, std::vector<int>(static_cast<size_t>(b.preset.halfRowFuses), 0));
        EXPECT_EQ(b.Fuse(0, 1, 0) == 0, c.programmed)
            << c.preset << " " << c.volts << " V " << c.ms << " ms";
    }
}

// Bulk erase sets every fuse to 1 and clears security; a secured device reads 0.
TEST(IspPld, EraseAndSecurity) {
    Bench b("isp-5v");
    b.IdleId();
    b.SelectRow(b.OneHot(2));
    b.Pulse(7, 10, std::vector<int>(16, 0));
    b.Pulse(9, 10);
    ASSERT_TRUE(b.Chip().Secured());
    b.SelectRow(b.OneHot(3));
    b.Instruction(10);
    b.StateChange();
    b.Clock(0, 0);
    b.StateChange();
    b.Instruction(2);
    b.StateChange();
    EXPECT_EQ(b.Clock(0, 0), 0) << "a secured device reads 0, even an erased fuse";
    b.StateChange();
    b.Pulse(3, 50);
    EXPECT_FALSE(b.Chip().Secured());
    EXPECT_EQ(b.Fuse(2, 0, 0), 1);
}

}  // namespace
