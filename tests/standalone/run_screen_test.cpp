// The RUN screen: the operation list of the selected project, its wrap-around, and runs of one
// operation of the SPI NOR program on its chip model, with each way a run can end.
#include <ostream>

#include "keypad.h"

namespace e2e {
namespace {

constexpr const char* kNorOps[] = {"AUTO",       "READID", "PROGRAM", "READ",     "VERIFY",
                                   "BLANKCHECK", "ERASE",  "PROTECT", "UNPROTECT"};

// A board with the project on its card, selected again at the start from the last-project file.
void Selected(Board& board, const prjbuild::Project& project) {
    PutProject(board, "run.prj", project);
    board.WriteText("/tmp/mmc/sysusr", "PN:RUN.PRJ\n");
    ASSERT_TRUE(StartStandalone(board));
}

std::string OpRow(int index, const char* name) {
    char head[8];
    std::snprintf(head, sizeof head, "%2d:", index);
    return Row(head + std::string(name));
}

TEST(RunScreen, ListsTheOperationsAndWraps) {
    Board board(kNorBoard);
    Selected(board, NorProject());
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 0, "        RUN"), Row("        RUN"));
    EXPECT_EQ(Lcd(board, 1, "NOR32 serial NOR"), Row("NOR32 serial NOR"));
    EXPECT_EQ(Lcd(board, 2, OpRow(0, "AUTO")), OpRow(0, "AUTO"));
    for (int i = 1; i <= 9; ++i) {
        Press(board, {kDown});
        EXPECT_EQ(Lcd(board, 2, OpRow(i % 9, kNorOps[i % 9])), OpRow(i % 9, kNorOps[i % 9]));
    }
    Press(board, {kUp});
    EXPECT_EQ(Lcd(board, 2, OpRow(8, "UNPROTECT")), OpRow(8, "UNPROTECT"));
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "1:RUN"), Row("1:RUN"));
}

// AUTO on a chip that held zeros (ReadId, Erase, BlankCheck, Program, Verify), then a single
// Verify: the chip holds the buffer and is erased past it.
TEST(RunScreen, AutoAndASingleOperationProgramTheChip) {
    Board board(kNorBoard);
    NorChip(board, 0x00);
    const prjbuild::Project project = NorProject();
    Selected(board, project);
    Press(board, {kEnter, kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(0, "AUTO", " OK")), ResultRow(0, "AUTO", " OK"))
        << board.Console();
    EXPECT_EQ(board.Peer().Leds(), (std::array<int, 3>{0, 0, 1}));
    EXPECT_EQ(NorChipBytes(board, 0, kNorImage), project.buffers[0]);
    EXPECT_EQ(NorChipBytes(board, kNorImage, 0x1000), Bytes(0x1000, 0xFF));
    Press(board, {kUp, kUp, kUp, kUp, kUp, kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(4, "VERIFY", " OK")), ResultRow(4, "VERIFY", " OK"));
    EXPECT_EQ(board.Peer().Supply(1).on, false) << "supplies off after the run";
}

// A failure shows the 16 characters after the failure line's first ':' on line 4; the log
// gets the project line and the run line, which ends with the failure line's own newline.
TEST(RunScreen, FailureShowsTheFailureLine) {
    Board board(std::string(kNorBoard) + "settings.loglevel = 1\n");
    prjbuild::Project project = NorProject();
    project.param.IdMaker = 0x55;  // the chip answers 01 02
    Selected(board, project);
    Press(board, {kEnter, kDown, kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(1, "READID", " FAIL")), ResultRow(1, "READID", " FAIL"));
    EXPECT_EQ(Lcd(board, 3, "000000-0001-0002"), Row("000000-0001-0002"));
    EXPECT_EQ(board.Peer().Leds(), (std::array<int, 3>{0, 1, 0}));
    const Bytes log = board.ReadFile("/tmp/mmc/log.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()), "Prj:RUN.PRJ\nOP:READID:F:1:000000-0001-0002\n");
}

// The card gone when a run is asked for ends the control program with "NO SD!".
TEST(RunScreen, CardGoneEndsTheProgram) {
    Board board;
    Selected(board, ScriptProject("exit 5"));
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 2, OpRow(0, "AUTO")), OpRow(0, "AUTO"));
    board.WriteText("/proc/partitions", "major minor  #blocks  name\n");
    Press(board, {kEnter});
    EXPECT_EQ(board.WaitExit(), 0);
    EXPECT_EQ(board.Peer().LcdLines()[3], Row("NO SD!"));
    EXPECT_FALSE(board.Exists("/tmp/args")) << "nothing ran";
}

struct EndCase {
    const char* name;
    const char* body;
    bool esc;  // pressed while the program runs
    const char* outcome;
    const char* line4;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class RunEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, IsShown) {
    const EndCase& c = GetParam();
    Board board;
    Selected(board, ScriptProject(c.body));
    Press(board, {kEnter, kDown, kEnter});
    ASSERT_TRUE(board.WaitConsole("#D:Parent running\n")) << board.Console();
    if (c.esc) Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, ResultRow(1, "FIRST", c.outcome)), ResultRow(1, "FIRST", c.outcome));
    EXPECT_EQ(Lcd(board, 3, c.line4), Row(c.line4));
    EXPECT_EQ(Lcd(board, 0, "        RUN"), Row("        RUN"));
    Press(board, {kDown});
    EXPECT_EQ(Lcd(board, 2, OpRow(2, "SECOND")), OpRow(2, "SECOND")) << "the RUN screen goes on";
}

INSTANTIATE_TEST_SUITE_P(Ends, RunEnd,
                         ::testing::Values(EndCase{"cancel", "exec sleep 30", true, " CANCEL", ""},
                                           EndCase{"crash", "kill -SEGV $$", false, " SYSER", ""},
                                           EndCase{"setup", "exit 255", false, " FAIL",
                                                   "ALGO SETUP FAIL"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An "s/d" player given the operation name has no AUTO: ENTER on index 0 runs nothing and
// leaves the keys to the top menu.
TEST(RunScreen, PlayerAutoRunsNothing) {
    Board board;
    prjbuild::Project project = ScriptProject("exit 0");
    project.param.AlgKind = 1;
    Selected(board, project);
    Press(board, {kEnter, kEnter, kDown});
    EXPECT_EQ(Lcd(board, 2, "2:SELECT PROJECT"), Row("2:SELECT PROJECT"));
    EXPECT_EQ(board.Console().find("#D:Parent running"), std::string::npos) << board.Console();
    EXPECT_FALSE(board.Exists("/tmp/args"));
}

}  // namespace
}  // namespace e2e
