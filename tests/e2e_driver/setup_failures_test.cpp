// Set-up of main: what ends it with 255 before any handler runs, and what it survives.
#include <gtest/gtest.h>

#include <functional>

#include "probe_run.h"
#include "project_file.h"

namespace {

TEST(SetUp, FailuresEndWithStatus255BeforeAnyHandler) {
    const struct {
        const char* what;
        std::function<void(const ProbeBoard&)> spoil;
        ProbeRun run;
        const char* line;
    } cases[] = {
        {"no usbcmd node",
         [](const ProbeBoard& b) { b.Remove("/dev/usbcmd"); },
         {.op = "5"},
         "@E:subpro open device 1582 cmd error!\n"},
        {"no usbdat node",
         [](const ProbeBoard& b) { b.Remove("/dev/usbdat"); },
         {.op = "5"},
         "@E:subpro open device 1582 dat error!\n"},
        {"no /tmp/par",
         [](const ProbeBoard& b) { b.Remove("/tmp/par"); },
         {.op = "5"},
         "#E:cann't open par"},
        {"no project file",
         [](const ProbeBoard&) {},
         {.op = "5", .tags = "_m10_"},
         "#E:InitAlg open prj\n"},
        {"project name leaving the card",
         [](const ProbeBoard&) {},
         {.project = "../probe.prj", .op = "5", .tags = "_m2_"},
         "#E:InitAlg bad project name\n"},
        {"project name with a directory",
         [](const ProbeBoard&) {},
         {.project = "sub/probe.prj", .op = "5", .tags = "_m5_"},
         "#E:InitAlg bad project name\n"},
    };
    for (const auto& c : cases) {
        ProbeBoard board;
        board.WriteParam(ProbeParam());
        // A project file the unsafe names would reach if they were used as given.
        board.Write("/tmp/probe.prj", BuildProjectFile(ProbeParam(), {Bytes(16)}));
        board.Write("/tmp/mmc/sub/probe.prj", BuildProjectFile(ProbeParam(), {Bytes(16)}));
        board.SetChip(true);
        c.spoil(board);
        const ProbeResult r = RunProbe(board, c.run);
        EXPECT_EQ(r.status, 255) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_TRUE(r.records.empty()) << c.what;
        EXPECT_TRUE(board.ChipNotBlank()) << c.what << ": the Erase handler ran";
    }
}

// Without a tag the program runs in mode 0: no records, the block from the project file.
TEST(SetUp, MissingTagRunsInModeZeroFromTheProjectFile) {
    ProbeBoard board;
    board.Remove("/tmp/par");
    board.Write("/tmp/mmc/probe.prj", BuildProjectFile(ProbeParam("5"), {Bytes(16)}));
    board.SetChip(true);
    const ProbeResult r = RunProbe(board, {.op = "0", .tags = ""});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_NE(r.out.find("@E:subpro no work mode is set\n"), std::string::npos);
    EXPECT_TRUE(r.records.empty());
    EXPECT_FALSE(board.ChipNotBlank()) << "AUTO sequence \"5\" from the project file ran Erase";
}

// The name is kept in 32 bytes: a longer one is cut to its first 31 characters.
TEST(SetUp, LongProjectNameIsCutTo31Characters) {
    const std::string name(40, 'n');
    ProbeBoard board;
    board.Write("/tmp/mmc/" + name.substr(0, 31), BuildProjectFile(ProbeParam("5"), {Bytes(16)}));
    board.SetChip(true);
    const ProbeResult r = RunProbe(board, {.project = name, .op = "0", .tags = "_m2_"});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_FALSE(board.ChipNotBlank());
}

}  // namespace
