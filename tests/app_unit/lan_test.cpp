// The echo keep-alive with its real packet code on the simulated network: the exchange's tries
// and console lines, the packet as tshark decodes it, and the keep-alive's count of failures.
#include "lan.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "alarm.h"
#include "app_state.h"
#include "capture.h"
#include "framework/hostlink.h"
#include "platform.h"
#include "sim.h"
#include "text_lines.h"

namespace {

constexpr char kServer[] = "127.0.9.1";
constexpr uint64_t kTryNs = 50'000'000;

void Describe(const std::string& lines) {
    std::ofstream(std::string(getenv("BOARD_SIM_ROOT")) + "/.board/board.conf")
        << "time.scale = 0\n"
        << lines;
}

class Echo : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitPing(kServer); }
    void TearDown() override {
        StopAlarm();
        LinkLost = 0;
        JobRunning = 0;
        KeepAliveFails = 0;
    }
    // The console of one echo exchange, its result and the tries it waited.
    struct Exchange {
        int result;
        std::string console;
        uint64_t tries;
    };
    static Exchange Run() {
        const uint64_t t0 = sim::NowNs();
        ::testing::internal::CaptureStdout();
        const int result = Ping();
        std::string console = ::testing::internal::GetCapturedStdout();
        return {result, console, (sim::NowNs() - t0) / kTryNs};
    }
};

TEST_F(Echo, TriesAndConsoleLines) {
    const std::string reachable = std::string("lan.reachable = ") + kServer + "\n";
    std::string foreign12 = "lan.echo.noise = foreign";
    for (int i = 1; i < 12; ++i) foreign12 += ", foreign";
    foreign12 += "\n";
    constexpr char kShort[] = "ICMP packets's length is less than 8\n";
    struct Case {
        const char* what;
        std::string board;
        int result;
        std::string console;
        uint64_t tries;
    };
    const Case cases[] = {
        {"answered at once", reachable, 1, "~-~\n", 0},
        {"no answer: ten tries", "", -1, "~x~\n", 10},
        {"twelve foreign replies cost no try", reachable + foreign12, 1, "~-~\n", 0},
        {"foreign replies alone do not match", foreign12, -1, "~x~\n", 10},
        {"27 bytes with a 20-byte IP header are too short", "lan.echo.noise = short\n", -1,
         std::string(kShort) + "~x~\n", 10},
        {"a short packet, then the reply", reachable + "lan.echo.noise = short\n", 1,
         std::string(kShort) + "~-~\n", 0},
        {"another server answers", "lan.reachable = 127.0.9.2\n", -1, "~x~\n", 10},
    };
    for (const Case& c : cases) {
        Describe(c.board);
        const Exchange e = Run();
        EXPECT_EQ(e.result, c.result) << c.what;
        EXPECT_EQ(e.console, c.console) << c.what;
        EXPECT_EQ(e.tries, c.tries) << c.what;
    }
}

TEST_F(Echo, RequestAndReplyAsTsharkDecodesThem) {
    const std::string pcap = plat::HostPath("/tmp/echo.pcap");
    std::remove(pcap.c_str());
    Describe(std::string("lan.reachable = ") + kServer + "\nlan.pcap = /tmp/echo.pcap\n");
    ASSERT_EQ(Run().result, 1);
    const auto lines =
        Lines(Capture("tshark -r " + pcap +
                      " -T fields -E separator=, -e ip.dst -e icmp.type -e icmp.code"
                      " -e icmp.checksum.status -e icmp.ident_le -e icmp.seq -e data.len"
                      " -e icmp.data_time_relative 2>/dev/null"));
    ASSERT_EQ(lines.size(), 2u) << Capture("tshark -V -r " + pcap + " 2>&1");
    // Type, code, checksum good (1), the process id as the little-endian identifier,
    // sequence 0, 48 data bytes after the 8-byte send time, which tshark finds to be the time
    // the packet went out; the reply from the server carries the same.
    const std::string id = std::to_string(getpid() & 0xFFFF);
    const std::string fields = ",0,1," + id + ",0,48,";
    struct Want {
        const char* what;
        std::string start;
    };
    const Want wants[] = {{"request", std::string(kServer) + ",8" + fields},
                          {"reply", "0.0.0.0,0" + fields}};
    for (size_t i = 0; i < 2; ++i) {
        const std::string& line = lines[i];
        ASSERT_EQ(line.substr(0, wants[i].start.size()), wants[i].start) << wants[i].what;
        const double age = std::stod(line.substr(wants[i].start.size()));
        EXPECT_GE(age, 0.0) << line;
        EXPECT_LT(age, 2.0) << line;
    }
}

TEST_F(Echo, KeepAliveCountsFailuresInARow) {
    const std::string reachable = std::string("lan.reachable = ") + kServer + "\n";
    auto tick = [](const std::string& board) {
        Describe(board);
        ::testing::internal::CaptureStdout();
        KeepAlive(SIGALRM);
        StopAlarm();
        return ::testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(tick(""), "~x~\n");
    EXPECT_EQ(LinkLost, 0) << "one failure stays connected";
    EXPECT_EQ(tick(reachable), "~-~\n");
    EXPECT_EQ(KeepAliveFails, 0) << "a success clears the count";
    EXPECT_EQ(tick(""), "~x~\n");
    EXPECT_EQ(LinkLost, 0);
    EXPECT_EQ(tick(""), "~x~\n");
    EXPECT_EQ(LinkLost, 1) << "two in a row mark the link lost";
    EXPECT_EQ(tick(""), "") << "a lost link is not pinged";

    LinkLost = 0;
    KeepAliveFails = 0;
    JobRunning = 1;
    EXPECT_EQ(tick(""), "") << "no echo while a job runs";
    EXPECT_EQ(KeepAliveFails, 0);
}

}  // namespace
