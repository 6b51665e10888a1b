// The BDM bit engine on the simulated board, driven by a small program: its sync measurement
// against the clock synthesizer model and the target's clock, its bit cells, and the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bdm_job.h"
#include "capture.h"
#include "clock.h"
#include "random_bytes.h"
#include "text_lines.h"

namespace {

std::string Probe(const BdmJob& job, const std::string& args, const char* probe = BDM_PROBE) {
    return Capture("BOARD_SIM_ROOT=" + job.board.Root() + " " + probe + " " + args);
}

int CountOf(const std::string& out) {
    int count = -1;
    std::sscanf(out.c_str(), "count %d", &count);
    return count;
}

struct ClockCase {
    const char* preset;
    uint32_t hz;  // target.clock (0: the preset's)
};

// For every preset's clock (and fixed clocks between), f = 40960 / count at SetFreq(320) and
// 20480 / count at SetFreq(160) give the target clock back, in units of 100 kHz, to the
// count's resolution.
TEST(BdmBitEngine, SyncCountGivesTheTargetClockBack) {
    const ClockCase cases[] = {{"paged", 0},          {"linear", 0},        {"eeprom", 0},
                               {"linear8", 0},        {"paged", 4'000'000}, {"paged", 12'500'000},
                               {"linear", 20'000'000}};
    for (const ClockCase& c : cases) {
        BdmJob job(PAGED_PATH, c.preset,
                   c.hz ? "target.clock = " + std::to_string(c.hz) + "\n" : "");
        const double hz = sim::bdm::TargetClock(job.preset.clock, {.hz = c.hz}).Hz();
        SCOPED_TRACE(std::string(c.preset) + " at " + std::to_string(hz));
        for (const auto& [freq, numerator] : {std::pair{320, 40960}, std::pair{160, 20480}}) {
            const int count = CountOf(Probe(job, "sync " + std::to_string(freq)));
            ASSERT_GT(count, 0);
            const double exact = 128.0 * freq * 1e5 / hz;
            EXPECT_NEAR(count, exact, 1.0) << "128 target cycles in synthesizer clocks";
            const int f = numerator / count;
            EXPECT_NEAR(f * 1e5, hz, hz / count + 1e5);
            if (std::floor(exact) == exact) {
                EXPECT_EQ(f * 1e5, hz) << "exact";
            }
        }
    }
}

// A send strobe that comes before the cell of the last one has ended cuts it short: with no
// bit delay at a slow clock the cells run into each other and the chip loses its bits.
TEST(BdmBitEngine, AStrobeBeforeTheCellEndedCorruptsIt) {
    BdmJob job(PAGED_PATH, "paged", "target.clock = 1000000\n");
    // 1 MHz: a cell is 16 us.
    EXPECT_EQ(Probe(job, "echo 10 20 90"), "word 5A00\n");
    EXPECT_EQ(job.Engine().cellsCorrupted, 0u);
    EXPECT_NE(Probe(job, "echo 10 0 90"), "word 5A00\n");
    EXPECT_GT(job.Engine().cellsCorrupted, 0u);
}

// The wire as the trace records it: the connect pulse, the engine's sync request and the
// chip's answer of 128 cycles (16 us at 8 MHz).
TEST(BdmBitEngine, TracesTheWireAsBkgd) {
    BdmJob job(PAGED_PATH, "paged", "trace.file = /tmp/bkgd.vcd\ntrace.lines = BKGD\n");
    ASSERT_EQ(CountOf(Probe(job, "sync 320")), 512);
    std::ifstream vcd;
    for (const auto& entry : std::filesystem::directory_iterator(job.board.Host("/tmp")))
        if (entry.path().filename().string().rfind("bkgd.", 0) == 0) vcd.open(entry.path());
    ASSERT_TRUE(vcd.is_open());
    std::vector<std::pair<uint64_t, int>> changes;
    uint64_t t = 0;
    for (std::string line; std::getline(vcd, line);) {
        if (line.size() > 1 && line[0] == '#') t = std::stoull(line.substr(1));
        if (line.size() >= 2 && (line[0] == '0' || line[0] == '1'))
            changes.emplace_back(t, line[0] - '0');
    }
    ASSERT_GE(changes.size(), 4u);
    // The last low is the chip's answer.
    const auto& fall = changes[changes.size() - 2];
    const auto& rise = changes.back();
    EXPECT_EQ(fall.second, 0);
    EXPECT_EQ(rise.second, 1);
    EXPECT_EQ(rise.first - fall.first, 16000u);
}

// The byte engine against the bit engine on one chip ("byteeng", its clock at reset 7.808 MHz,
// run at f = 78): the same READ_BYTEs give the same bytes, the chip's; and the byte image's sync
// measurement gives its clock back from the synthesizer's, as the bit image's does.
TEST(BdmByteEngine, ReadsAsTheBitEngineDoes) {
    const Bytes flash = RandomBytes(64, 81);
    std::string want = "bytes";
    for (uint8_t b : flash) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        want += hex;
    }
    want += "\n";
    std::vector<int> counts;
    for (const char* engine : {"BDMBIT", "BDMBYTE"}) {
        SCOPED_TRACE(engine);
        BdmJob job(PAGED_PATH, "byteeng", "", true, engine);
        job.SetProgram(0xFF00, flash);
        const bool byte = std::string(engine) == "BDMBYTE";
        EXPECT_EQ(byte ? Probe(job, "read 78 FF00 64", BYTE_PROBE)
                       : Probe(job, "read 78 3 FF00 64", BDM_PROBE8),
                  want);
        counts.push_back(CountOf(Probe(job, "sync 320", byte ? BYTE_PROBE : BDM_PROBE8)));
        EXPECT_EQ(job.Counts().lostEdges, 0u);
    }
    const double hz = sim::bdm::TargetClock(sim::bdm::FindPreset("byteeng")->clock).Hz();
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_NEAR(counts[1], 128 * 32e6 / hz, 1.0);
    EXPECT_NEAR(40960 / counts[1] * 1e5, hz, hz / counts[1] + 1e5);
}

}  // namespace
