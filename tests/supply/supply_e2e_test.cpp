// The link probe's powered cycle as a real process: an over-current injected by the board
// description, signalled with a real SIGIO, and the supply requests of work mode 300 answered
// by the tester model through the named pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_run.h"
#include "pcpeer.h"
#include "text_lines.h"

namespace {

constexpr int kPower = 1;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

TEST(OverCurrent, TheHandlerEndsTheJobWithEverythingOff) {
    TestBoard box({.description = "fault.overcurrent.after_us = 3000\n"});
    boardrun::WriteParams(box, 50, 33, 25);
    pcpeer::Peer pc(box.Root());
    auto run = boardrun::Start(box, LINK_PROBE, {"algo", "prj", "1", "_m1_"});
    std::vector<std::pair<int, int>> records;
    while (auto rec = pc.ReceiveRecord(3000)) {
        records.emplace_back(rec->Code, rec->Value);
        if (rec->Code == 129) break;
    }
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    EXPECT_FALSE(pc.ReceiveRecord(50)) << "nothing after the error";
    EXPECT_EQ(records, (std::vector<std::pair<int, int>>{{130, 1}, {129, 17}}));
    EXPECT_EQ(box.ReadText("/tmp/failinfo"), "1:000000-0000-0000\n");
    const std::string out = run.Output();
    EXPECT_NE(out.find("#D:Irq sig:1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("power cycle done"), std::string::npos) << out;
    EXPECT_EQ(pc.LcdLines()[1].substr(0, 15), "CURRENT OVER!!!");
    for (int ch = 0; ch < 3; ++ch) EXPECT_FALSE(pc.Supply(ch).on) << ch;

    // Powered in the program's order, then off VPP, channel 2, VCC.
    std::vector<std::string> switches;
    for (const auto& line : Lines(box.ReadText("/.board/supplies")))
        if (line.find(" code=") != std::string::npos && line.find("on code") != line.npos)
            switches.push_back(line.substr(0, 6));
    EXPECT_EQ(switches, (std::vector<std::string>{"ch1 on", "ch0 on", "ch2 on"}));
    const auto all = Lines(box.ReadText("/.board/supplies"));
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[all.size() - 3].substr(0, 7), "ch0 off");
    EXPECT_EQ(all[all.size() - 2].substr(0, 7), "ch2 off");
    EXPECT_EQ(all[all.size() - 1].substr(0, 7), "ch1 off");
}

// In the LAN mode the error record goes to the server on the program's own connection.
TEST(OverCurrent, TheLanServerGetsTheError) {
    TestBoard box({.description = "fault.overcurrent.after_us = 3000\nsettings.sip = "
                                  "127.0.4.30\nsettings.spt = 2630\n"});
    boardrun::WriteParams(box, 50, 33, 25);
    auto host = boardrun::Start(box, PCHOST, {"pchost", "lan", "127.0.4.30:2630", "until=129"});
    host.AwaitOutput("listening");
    auto run = boardrun::Start(box, LINK_PROBE, {"algo", "prj", "1", "_m4_"});
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    EXPECT_EQ(Lines(host.Output()),
              (std::vector<std::string>{"listening on 127.0.4.30:2630", "board connected",
                                        "130 operation started 1 \"1\"",
                                        "129 error 17 (over-current) \"\""}));
    EXPECT_EQ(box.ReadText("/tmp/failinfo"), "1:000000-0000-0000\n");
    for (int ch = 0; ch < 3; ++ch) EXPECT_FALSE(pcpeer::Peer(box.Root()).Supply(ch).on) << ch;
}

TEST(OverCurrent, NoFaultNoSignal) {
    TestBoard box;
    boardrun::WriteParams(box, 50, 33, 25);
    pcpeer::Peer pc(box.Root());
    auto run = boardrun::Start(box, LINK_PROBE, {"algo", "prj", "1", "_m1_"});
    std::vector<int> codes;
    while (auto rec = pc.ReceiveRecord(3000)) {
        codes.push_back(rec->Code);
        if (rec->Code == 128) break;
    }
    EXPECT_EQ(run.Wait(), 5) << run.Output();
    EXPECT_EQ(codes, (std::vector<int>{130, 128}));
    EXPECT_NE(run.Output().find("power cycle done"), std::string::npos);
}

// The program's console runs through the tester model, which answers each request; the
// tester's output (the console with its answers in between) goes to a file. The tester makes
// the pipe before the program starts.
struct TesterRun {
    boardrun::Run program;
    boardrun::Run tester;
    std::string testerOut;

    TesterRun(const TestBoard& box, const std::string& answer, const char* mode = "_m300__hv1_") {
        testerOut = box.Host("/.board/tester.out");
        const std::string fifo = box.Host("/tmp/Agilent_fifo");
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        tester.pid = fork();
        if (tester.pid == 0) {
            dup2(pipeFds[0], 0);
            close(pipeFds[1]);
            int out = open(testerOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            execl(TESTER300, "tester300", "--root", box.Root().c_str(), "--answer", answer.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[0]);
        struct stat st {};
        for (int i = 0; i < 2000 && stat(fifo.c_str(), &st) != 0; ++i) usleep(1000);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the tester made no pipe";
        program = boardrun::Start(box, LINK_PROBE, {"algo", "prj", "1", mode}, pipeFds[1]);
        close(pipeFds[1]);
    }
    // The request lines and the tester's answers, in order.
    std::vector<std::string> Handshakes() const {
        std::vector<std::string> steps;
        for (const auto& line : Lines(boardrun::ReadFile(testerOut)))
            if (line.find("i3070") != std::string::npos || line.rfind("tester:", 0) == 0)
                steps.push_back(line);
        return steps;
    }
};

std::vector<std::string> Expected(bool acknowledged) {
    std::vector<std::string> steps;
    for (const char* kind : {"level", "switch", "level", "switch"})
        for (int i = 0; i < 2; ++i) {
            const bool isSwitch = kind[0] == 's';
            const std::string what = isSwitch ? "Out vxx" : "set vxx";
            steps.push_back(" @algo wait i3070 " + what);
            steps.push_back(std::string("tester: ") + kind + " -> " +
                            (acknowledged ? (isSwitch ? "1" : "2") : "7"));
            if (acknowledged) steps.push_back("@algo get i3070 " + what);
        }
    return steps;
}

TEST(TesterMode, SupplyRequestsGoThroughTheFifo) {
    TestBoard box;
    boardrun::WriteParams(box, 50, 33, 25);
    const size_t booted = box.ReadText("/.board/supplies").size();
    TesterRun run(box, "auto");
    EXPECT_EQ(run.program.Wait(), 5) << boardrun::ReadFile(run.testerOut);
    EXPECT_EQ(run.tester.Wait(), 0);
    EXPECT_EQ(run.Handshakes(), Expected(true));

    const std::string supplies = box.ReadText("/.board/supplies").substr(booted);
    // Neither the switches nor the DAC of the tester's channels are touched.
    EXPECT_EQ(supplies.find("ch0 "), std::string::npos) << supplies;
    EXPECT_EQ(supplies.find("ch1 "), std::string::npos) << supplies;
    EXPECT_NE(supplies.find("ch2 on code=131"), std::string::npos) << supplies;
}

TEST(TesterMode, OtherAnswersAndNoTester) {
    TestBoard box;
    boardrun::WriteParams(box, 50, 33, 25);
    {
        TesterRun run(box, "7");
        EXPECT_EQ(run.program.Wait(), 5);
        EXPECT_EQ(run.tester.Wait(), 0);
        EXPECT_EQ(run.Handshakes(), Expected(false)) << "accepted, without the second line";
    }
    unlink(box.Host("/tmp/Agilent_fifo").c_str());
    auto run = boardrun::Start(box, LINK_PROBE, {"algo", "prj", "1", "_m300_"});
    EXPECT_EQ(run.Wait(), 5);
    EXPECT_EQ(Count(run.Output(), "Err:sub open fifo\n"), 8u) << run.Output();
}

}  // namespace
