// The timed form of the wire layer on the chip model: the half period from SpeedClass by the
// program's table (another class keeps the last one, 0 in a fresh process), the sending clocks
// held for it on the wire while REGOUT's data bits go at full speed, and a second connection of
// one process switching the supplies without setting their levels again.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "icsp_board.h"
#include "sigrok.h"
#include "sim.h"
#include "text_lines.h"

namespace {

const IcspProgram kTimedProbe{"icsp16_timed_probe", TIMED_PROBE_PATH};

// How long PGC stayed high each time, in ns, from the trace (its one-character ids in the order
// of trace.lines: GPG6 is the first).
std::vector<uint64_t> ClockHighTimes(const std::string& vcd) {
    std::ifstream in(vcd);
    std::vector<uint64_t> highs;
    uint64_t now = 0, rose = 0;
    int level = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '#') now = std::stoull(line.substr(1));
        if (line.size() == 2 && line[1] == '!' && (line[0] == '0' || line[0] == '1')) {
            const int v = line[0] - '0';
            if (v == 1 && level == 0) rose = now;
            if (v == 0 && level == 1 && rose > 0) highs.push_back(now - rose);
            level = v;
        }
    }
    return highs;
}

TEST(TimedWire, HalfPeriodBySpeedClass) {
    struct Case {
        int speedClass;
        int halfBitUs;
    };
    for (const Case c : {Case{0, 1}, Case{1, 4}, Case{2, 9}, Case{3, 0}}) {
        IcspBoard b(kTimedProbe, "a-22016", "", {"GPG6", "GPG5", "GPG2", "GPH7"});
        ParamBlock p = IcspParam(b.Chip().deviceId, {0, 0, 0, 0});
        p.SpeedClass = static_cast<uint8_t>(c.speedClass);
        const RunResult r = b.Run(1, p);
        ASSERT_EQ(r.status, 5) << r.out << b.FailInfo();
        char want[40];
        std::snprintf(want, sizeof want, "HalfBitUs=%d ID=1A03\n", c.halfBitUs);
        EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
        EXPECT_EQ(b.Breaches(), "") << "speed class " << c.speedClass;

        // Every clock but REGOUT's 16 data bits is held high for the half period (DelayUs units
        // of 833 ns); those 16 go at full speed.
        const std::vector<uint64_t> highs = ClockHighTimes(b.TraceOf(r.pid));
        const uint64_t held = static_cast<uint64_t>(c.halfBitUs) * 833;
        std::map<bool, int> count;
        for (uint64_t h : highs) ++count[h >= held && h < held + 400];
        EXPECT_EQ(count[false], c.halfBitUs == 0 ? 0 : 16) << "speed class " << c.speedClass;
        EXPECT_EQ(highs.size(), 32u + 5 + 11 * 28 + 12 + 16) << "key, extra clocks, 11 SIX, REGOUT";

        const std::string key =
            SigrokDecode("vcd:downsample=50", b.TraceOf(r.pid),
                         "-P spi:clk=GPG6:mosi=GPG5:cs=GPH7:cs_polarity=active-low:wordsize=32:"
                         "bitorder=msb-first -A spi=mosi-data");
        EXPECT_EQ(key, "spi-1: 4D434851\n");
    }
}

// The levels are set by the first connection of the process only.
TEST(TimedWire, SecondOpenSwitchesSuppliesButSetsNoLevels) {
    IcspBoard b(kTimedProbe, "a-22016");
    b.Remove("/.board/supplies");  // from the board's bring-up on
    ASSERT_EQ(b.Run(2, IcspParam(b.Chip().deviceId, {0, 0, 0, 0})).status, 5) << b.FailInfo();
    const std::vector<std::string> connection{"ch1 on code=39 3.3V", "ch2 on code=39 0.6V",
                                              "ch1 off code=39 3.3V", "ch2 off code=39 0.6V"};
    std::vector<std::string> want{"ch1 off code=39 3.3V", "ch2 off code=39 0.6V"};
    for (int i = 0; i < 2; ++i) want.insert(want.end(), connection.begin(), connection.end());
    EXPECT_EQ(Lines(b.ReadText("/.board/supplies")), want);
    EXPECT_EQ(b.Stats().entries, 2u);
}

}  // namespace

namespace {

// SpeedClass 0 of the two programs of the executive family: no hold at all in the executive
// program (each edge one register access pair), a microsecond in the plain one; REGOUT's 16
// data bits go at full speed in both.
TEST(TimedWire, SpeedClassZeroOfTheExecutiveFamily) {
    struct Case {
        const IcspProgram& program;
        bool held;
    };
    for (const Case c : {Case{Exec(), false}, Case{Plain(), true}}) {
        IcspBoard b(c.program, "c-11264", "", {"GPG6", "GPG5", "GPG2", "GPH7"});
        ParamBlock p = IcspParam(b.Chip().deviceId, {0, 0, 1, 0});
        p.SpeedClass = 0;
        const RunResult r = b.Run(kOpReadId, p);
        ASSERT_EQ(r.status, 5) << r.out << b.FailInfo();
        EXPECT_EQ(b.Breaches(), "") << c.program.name;
        const std::vector<uint64_t> highs = ClockHighTimes(b.TraceOf(r.pid));
        ASSERT_GT(highs.size(), 100u);
        const auto held =
            std::count_if(highs.begin(), highs.end(), [](uint64_t h) { return h >= sim::kUnitNs; });
        EXPECT_EQ(held, c.held ? static_cast<long>(highs.size()) - 16 : 0) << c.program.name;
    }
}

}  // namespace
