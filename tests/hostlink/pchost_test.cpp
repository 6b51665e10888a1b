// pchost, the PC's command-line tool, against the link probe and the control program as real
// processes: over the USB nodes and as the LAN server it feeds and saves data blocks and prints
// each record as a line; a text too long for a record arrives cut to 39 characters with byte 47
// zero; its command chooses the control program's remote mode.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board_run.h"
#include "probe_data.h"
#include "text_lines.h"

namespace {

constexpr int kDataIn = 2, kDataOut = 3, kTexts = 4;
constexpr size_t kBlock = 70000;

struct Transport {
    const char* name;
    const char* tag;  // the probe's work mode
    bool lan;         // pchost as the LAN server, else on the USB nodes
};

void PrintTo(const Transport& t, std::ostream* os) {
    *os << t.name;
}

// Each test its own server address, so that the tests run in parallel.
std::string ServerAddress() {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const char* const tests[] = {"FeedsAndSaves", "TextsAreCut", "WaitsAreBounded"};
    int octet = 20;
    for (const char* name : tests) {
        if (test.rfind(name, 0) == 0) break;
        ++octet;
    }
    return "127.0.4." + std::to_string(octet);
}

class Pchost : public ::testing::TestWithParam<Transport> {
  protected:
    Pchost()
        : lanAddress_(GetParam().lan ? ServerAddress() : ""),
          box_({.description = GetParam().lan
                                   ? "settings.sip = " + lanAddress_ + "\nsettings.spt = 2620\n"
                                   : ""}) {
        boardrun::WriteParams(box_, 0, 0, 0, static_cast<int32_t>(kBlock));
    }

    // pchost with the actions, then the probe's operation; pchost's lines and the probe's status.
    std::vector<std::string> Exchange(int op, std::vector<std::string> actions, int* status) {
        std::vector<std::string> args = Link();
        args.insert(args.end(), actions.begin(), actions.end());
        auto host = boardrun::Start(box_, PCHOST, args);
        if (GetParam().lan) host.AwaitOutput("listening");
        auto probe =
            boardrun::Start(box_, LINK_PROBE, {"algo", "prj", std::to_string(op), GetParam().tag});
        *status = probe.Wait();
        EXPECT_EQ(host.Wait(), 0) << host.Output() << probe.Output();
        auto lines = Lines(host.Output());
        if (GetParam().lan) {
            EXPECT_EQ(lines.at(0), "listening on " + lanAddress_ + ":2620");
            EXPECT_EQ(lines.at(1), "board connected");
            lines.erase(lines.begin(), lines.begin() + 2);
        }
        return lines;
    }

    // pchost's first arguments.
    std::vector<std::string> Link() const {
        if (GetParam().lan) return {"pchost", "lan", lanAddress_ + ":2620"};
        return {"pchost", "usb", box_.Root()};
    }

    std::string lanAddress_;
    TestBoard box_;
};

TEST_P(Pchost, FeedsAndSavesBlocksAndPrintsRecords) {
    const std::vector<uint8_t> block = Pattern(kBlock);
    box_.Write("/.board/in.bin", block);

    int status = 0;
    auto lines = Exchange(kDataIn, {"feed=" + box_.Host("/.board/in.bin"), "until=128"}, &status);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "130 operation started 1 \"2\"",
                         "131 data address 0 \"0\"",
                         "132 data wanted 70000 \"\"",
                         "sent 70000 bytes",
                         "139 text 0 \"" + SumText(block) + "\"",
                         "128 done 2 (operation finished) \"2\"",
                     }));

    lines = Exchange(kDataOut, {"save=" + box_.Host("/.board/out.bin"), "until=128"}, &status);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "130 operation started 1 \"3\"",
                         "131 data address 0 \"0\"",
                         "133 data follows 70000 \"\"",
                         "data 70000 bytes",
                         "128 done 2 (operation finished) \"3\"",
                     }));
    EXPECT_EQ(box_.Read("/.board/out.bin"), block);
}

TEST_P(Pchost, TextsAreCutTo39CharsWithByte47Zero) {
    int status = 0;
    auto lines = Exchange(kTexts, {"until=128"}, &status);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "130 operation started 1 \"4\"",
                         "139 text 0 \"0123456789abcdefghijklmnopqrstuvwxyzABC\"",
                         "139 text 0 \"" + std::string(39, 'B') + "\"",
                         "128 done 2 (operation finished) \"4\"",
                     }));
}

TEST_P(Pchost, WaitsAreBounded) {
    // No program: the wait for a record runs out and says so.
    std::vector<std::string> args = Link();
    args.push_back("until=128,200");
    auto host = boardrun::Start(box_, PCHOST, args);
    EXPECT_EQ(host.Wait(15000), 2);
    EXPECT_NE(
        host.Output().find(GetParam().lan ? "no board connected" : "no record 128 within 200 ms"),
        std::string::npos)
        << host.Output();
}

// pchost's command reaches the control program, which chooses its mode and answers: remote
// mode over USB, and LAN mode 5 with pchost as the server the LAN board connects to.
TEST(PchostCommands, ControlProgramChoosesItsModeAndAnswers) {
    const struct {
        const char* description;
        std::vector<std::string> link;
        const char* command;
        std::vector<std::string> lines;
    } cases[] = {
        {"settings.cip = 10.1.2.3\nsettings.sip = 10.1.2.9\n",
         {"usb"},
         "cmd=1,1,1",
         {"sent command 1 1 1", "128 done 5 (identity) \"250101T1000123:1\"",
          "128 done 13 (card present) \"\"", "138 text info 0 \"1.00;sim\"",
          "139 text 0 \"HardVer:A\"", "138 text info 2 \"10.1.2.3\"",
          "138 text info 3 \"10.1.2.9\""}},
        {"board.hwversion = 2\nsettings.cip = 127.0.4.41\nsettings.sip = 127.0.4.40\n"
         "settings.spt = 2640\nlan.reachable = 127.0.4.40\n",
         {"lan", "127.0.4.40:2640"},
         "cmd=1,5,7",
         {"listening on 127.0.4.40:2640", "board connected", "sent command 1 5 7",
          "128 done 5 (identity) \"250101T1000123:1\"", "128 done 13 (card present) \"\"",
          "138 text info 0 \"1.00;sim\"", "138 text info 2 \"127.0.4.41\"",
          "138 text info 3 \"127.0.4.40\""}},
    };
    for (const auto& c : cases) {
        TestBoard box({.description = c.description, .bare = true});
        std::vector<std::string> args{"pchost"};
        args.insert(args.end(), c.link.begin(), c.link.end());
        if (c.link[0] == "usb") args.push_back(box.Root());
        args.insert(args.end(), {c.command, "quiet=500"});
        auto host = boardrun::Start(box, PCHOST, args);
        if (c.link[0] == "lan") host.AwaitOutput("listening");
        auto app = boardrun::Start(box, APP, {"app"});
        EXPECT_EQ(host.Wait(), 0) << host.Output();
        EXPECT_EQ(Lines(host.Output()), c.lines) << app.Output();
        EXPECT_EQ(app.Wait(0), -2) << "still serving";
    }
}

// A command text that fills all 20 bytes of the record, with no terminator, is read as its
// first 19 characters.
TEST(PchostCommands, AFullCommandTextIsCut) {
    TestBoard box({.bare = true});
    auto app = boardrun::Start(box, APP, {"app"});
    const std::string name(20, 'A');
    auto host = boardrun::Start(box, PCHOST,
                                {"pchost", "usb", box.Root(), "cmd=1,1,1", "quiet=300",
                                 "cmd=7,0,0," + name, "until=129,2000"});
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    const auto lines = Lines(host.Output());
    EXPECT_EQ(lines.back(), "129 error 11 (project missing) \"none\"") << host.Output();
    EXPECT_NE(app.Output().find("#D:cons select prj:" + name.substr(0, 19) + "\n"),
              std::string::npos)
        << app.Output();
    EXPECT_EQ(app.Wait(0), -2) << "still serving";
}

INSTANTIATE_TEST_SUITE_P(Link, Pchost,
                         ::testing::Values(Transport{"Usb", "_m1_", false},
                                           Transport{"Lan", "_m4_", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
