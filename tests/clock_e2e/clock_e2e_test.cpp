// SetFreq run by a small program on the simulated board: the synthesizer model decodes what
// arrived in its registers into an output frequency, and sigrok's I2C decoder reads the bus.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "board_state.h"
#include "capture.h"
#include "framework/freq_table.h"
#include "sigrok.h"
#include "test_board.h"
#include "text_lines.h"

namespace {

// A test board: its ports are set as the control program's start-up leaves them, and a trace
// shows the requests only.
struct ClockBoard {
    explicit ClockBoard(const BoardSetup& setup = {}) : files(setup) {}
    std::string Probe(const std::string& args) const {
        return Capture("BOARD_SIM_ROOT=" + files.Root() + " " + CLOCK_PROBE + " " + args);
    }
    const sim::ClockSynthState& Synth() const { return sim::StateAt(files.Root()).synth; }
    int Divider() const { return (Synth().regs[2] & 3) << 8 | Synth().regs[3]; }
    std::vector<std::string> Log() const {
        return Lines(files.ReadText("/.board/clock_synth.log"));
    }
    TestBoard files;
};

// The entry and factor a request is made from: doubled up to the table, then the nearest entry
// (a tie keeps the lower one).
struct Choice {
    int entry;
    int factor;
};
Choice Choose(int f) {
    int factor = 1;
    while (f < 500) f *= 2, factor *= 2;
    int best = 0;
    for (int i = 0; i < kFreqEntries; ++i)
        if (std::abs(FreqTable[i].Freq - f) < std::abs(FreqTable[best].Freq - f)) best = i;
    return {best, factor};
}

double LoggedOutput(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    double hz = 0;
    in >> word >> hz;
    return hz;
}

TEST(SetFreq, EveryRequestGivesTheChosenEntrysFrequency) {
    ClockBoard board;
    std::string args;
    for (int f = 1; f <= 995; ++f) args += std::to_string(f) + " ";
    const std::vector<std::string> out = Lines(board.Probe(args));
    const std::vector<std::string> log = board.Log();
    size_t next = 0;
    for (int f = 1; f <= 995; ++f) {
        SCOPED_TRACE("request " + std::to_string(f));
        const bool refused = f <= 3;  // the 8-bit factor would wrap to a divider of 0
        EXPECT_NE(std::find(out.begin(), out.end(),
                            "SetFreq(" + std::to_string(f) + ") = " + (refused ? "-1" : "1")),
                  out.end());
        if (refused) continue;
        ASSERT_LT(next, log.size());
        const Choice c = Choose(f);
        const double got = LoggedOutput(log[next]);
        const double want = FreqTable[c.entry].Freq * 100e3 / c.factor;
        EXPECT_NEAR(got, want, want * 1e-3) << log[next];
        EXPECT_EQ(log[next].find("range wrong"), std::string::npos) << log[next];
        ++next;
    }
    EXPECT_EQ(next, log.size());
}

struct Edge {
    int request;
    int divider;
    double outputHz;
};

TEST(SetFreq, EdgeRequests) {
    const Edge edges[] = {
        {160, 12, 16e6},       // 640 with factor 4, entry 28 (Div 3), VCO 192 MHz
        {502, 4, 50e6},        // entry 0: 505 is farther
        {503, 4, 50.5e6},      // entry 1 is nearer
        {995, 2, 99.5e6},      // entry 99, divider 2
        {4, 512, 51e6 / 128},  // 512 with factor 128, entry 2 (Div 4)
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.request);
        ClockBoard board;
        EXPECT_EQ(board.Probe(std::to_string(e.request)),
                  "SetFreq(" + std::to_string(e.request) + ") = 1\n");
        EXPECT_EQ(board.Divider(), e.divider);
        EXPECT_NEAR(board.Synth().outputHz, e.outputHz, e.outputHz * 1e-3);
        // Register 2's upper bits come back as they were read (power-up: all set).
        EXPECT_EQ(board.Synth().regs[2] & 0xFC, 0xFC);
        if (e.request == 160) {
            EXPECT_EQ(board.Synth().vcoHz, 192000000u);
        }
    }
}

TEST(SetFreq, OutOfRangeTouchesNoRegister) {
    ClockBoard board;
    const std::string out = board.Probe("996 0 -5 1 2 3 40000");
    for (const char* f : {"996", "0", "-5", "1", "2", "3", "40000"})
        EXPECT_NE(
            out.find(std::string("Selected frequency out of range\nSetFreq(") + f + ") = -1\n"),
            std::string::npos)
            << out;
    EXPECT_TRUE(board.Log().empty());
    EXPECT_NE(board.Synth().magic, sim::kSynthMagic) << "the synthesizer was never addressed";
    EXPECT_EQ(board.Synth().outputHz, 0u);
}

TEST(SetFreq, NoSynthesizerAnswering) {
    ClockBoard board({.description = "synth.silent = 1\n"});
    const std::string out = board.Probe("160");
    EXPECT_NE(out.find("SetFreq(160) = -1"), std::string::npos) << out;
    EXPECT_EQ(board.Synth().outputHz, 0u);
}

TEST(SetFreq, SigrokReadsTheRegisterWritesAndTheRead) {
    ClockBoard board({.trace = {"GPB3", "GPB4"}, .traceFile = "/tmp/i2c.vcd"});
    const std::string out = board.Probe("160");
    ASSERT_EQ(out, "SetFreq(160) = 1\n");
    const std::string vcd = Capture("ls " + board.files.Root() + "/tmp/i2c.*.vcd");
    ASSERT_FALSE(vcd.empty());
    const std::string decoded = SigrokDecode(
        "vcd:downsample=10", Lines(vcd)[0],
        "-P i2c:scl=GPB4:sda=GPB3 -A i2c=start:repeat-start:stop:ack:nack:address-read:"
        "address-write:data-read:data-write");
    std::string seen;
    for (const std::string& line : Lines(decoded)) {
        const std::string a = line.substr(line.find(": ") + 2);
        if (a != "Write" && a != "Read") seen += a + ";";  // the R/W bit's own annotation
    }
    // The read of register 2 (its acknowledged byte), then each write as address, command, byte.
    std::string want =
        "Start;Address write: 65;ACK;Data write: 82;ACK;Start repeat;Address read: 65;ACK;"
        "Data read: FD;ACK;Stop;";
    for (const char* w : {"82;ACK;Data write: FC", "83;ACK;Data write: 0C", "98;ACK;Data write: FF",
                          "99;ACK;Data write: C0", "9A;ACK;Data write: 03", "9B;ACK;Data write: 07",
                          "94;ACK;Data write: 6A"})
        want += std::string("Start;Address write: 65;ACK;Data write: ") + w + ";ACK;Stop;";
    EXPECT_EQ(seen, want) << decoded;
}

}  // namespace
