// What target models share: the fault list of the board description, GPIO line names, and
// the SPI socket that follows a chip's supply and select line.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/regs.h"
#include "platform.h"
#include "sandbox_fixture.h"
#include "sim.h"
#include "spi_socket.h"

namespace {

using namespace regs;

TEST(TargetFaults, ExactNamesOnly) {
    const struct {
        const char* description;
        const char* key;
        std::set<std::string> faults;  // the set the model gets
        int status;                    // 0, or the status of a refused description
    } cases[] = {
        {"", "target.fault", {}, 0},
        {"target.fault = sum , silent\n", "target.fault", {"sum", "silent"}, 0},
        {"target.fault = silent,,sum\n", "target.fault", {"sum", "silent"}, 0},
        // A name that merely holds a known one is no fault of the model's.
        {"target.fault = nosum\n", "target.fault", {}, 125},
        {"target.fault = Sum\n", "target.fault", {}, 125},
        {"target.stuck = erase\n", "target.stuck", {"erase"}, 0},
    };
    const std::string conf = simtest::SandboxRoot() + "/.board/board.conf";
    for (const auto& c : cases) {
        simtest::WriteFile(conf, c.description);
        const int status = simtest::InChild([&] {
            const auto got = sim::TargetFaults({"silent", "sum", "erase"}, c.key);
            return got == c.faults ? 0 : 1;
        });
        EXPECT_EQ(status, c.status) << c.description;
    }
}

TEST(GpioLines, ByName) {
    const struct {
        const char* name;
        bool valid;
        sim::Port port;
        int bit;
    } cases[] = {
        {"GPH6", true, sim::PH, 6},   {"GPA22", true, sim::PA, 22}, {"GPB0", true, sim::PB, 0},
        {"GPH", false, sim::PA, 0},   {"GPI1", false, sim::PA, 0},  {"GPH6x", false, sim::PA, 0},
        {"GPH32", false, sim::PA, 0}, {"SWCLK", false, sim::PA, 0}, {"gph6", false, sim::PA, 0},
    };
    for (const auto& c : cases) {
        const auto line = sim::GpioLineNamed(c.name);
        ASSERT_EQ(line.has_value(), c.valid) << c.name;
        if (!line) continue;
        EXPECT_EQ(line->port, c.port) << c.name;
        EXPECT_EQ(line->bit, c.bit) << c.name;
    }
}

// Two chips: "A" selected by GPH6 low and powered from VCC, "B" selected by GPH7 high (a
// reset held high) and powered from channel 2. Each hook call is logged.
class TwoChips : public sim::SpiSocket {
  public:
    std::vector<std::string> log;
    TwoChips() {
        Attach({.select = {sim::PH, 6}, .selectLevel = 0, .supply = 1}, Hooks("A", 0xF3));
        Attach({.select = {sim::PH, 7}, .selectLevel = 1, .supply = 2}, Hooks("B", 0x3F));
    }

  private:
    sim::SpiChipHooks Hooks(const std::string& chip, uint8_t answer) {
        return {.power = [=, this](bool on) { log.push_back(chip + (on ? " on" : " off")); },
                .frame = [=, this](bool s) { log.push_back(chip + (s ? " start" : " end")); },
                .byte =
                    [=, this](uint8_t mosi) {
                        log.push_back(chip + " byte " + std::to_string(mosi));
                        return answer;
                    }};
    }
};

TEST(SpiSocket, FollowsSupplyAndSelect) {
    simtest::SandboxRoot();
    const int mem = plat::Open("/dev/mem", O_RDWR | O_SYNC);
    plat::RegWindow gpio = plat::MapWindow(mem, PHYS_GPIO, WINDOW_SIZE);
    ASSERT_TRUE(gpio);
    auto supply = [](int channel, bool on) { sim::SetSupplyState(channel, {on, 100, 3.3}); };
    auto lines = [&](int gph6, int gph7) { gpio.Write32(GPHDAT, gph6 << 6 | gph7 << 7); };
    supply(1, false);
    supply(2, false);
    gpio.Write32(GPHCON, 1u << 12 | 1u << 14);  // GPH6 and GPH7 outputs
    lines(1, 0);

    TwoChips socket;
    lines(0, 0);
    EXPECT_FALSE(socket.SpiSelected()) << "selected without power";
    supply(1, true);
    EXPECT_TRUE(socket.SpiSelected());
    EXPECT_EQ(socket.SpiExchange(0x55), 0xF3);
    lines(1, 0);
    EXPECT_FALSE(socket.SpiSelected());
    supply(2, true);
    lines(1, 1);
    lines(0, 1);
    EXPECT_EQ(socket.SpiExchange(0x0F), 0x33) << "both answers on MISO";
    supply(1, false);
    lines(0, 1);  // A's power goes in its frame: no end, the chip loses it
    supply(1, true);
    lines(0, 0);
    EXPECT_EQ(socket.log, (std::vector<std::string>{"A on", "A start", "A byte 85", "A end", "B on",
                                                    "B start", "A start", "A byte 15", "B byte 15",
                                                    "A off", "A on", "A start", "B end"}));
}

}  // namespace
