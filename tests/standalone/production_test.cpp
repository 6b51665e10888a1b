// Production counts and serial numbers on the RUN screen: a count offers only AUTO and is
// written back after a run that ended well or was cancelled, the last count ends the control
// program, and a good AUTO run steps the serial number in the record and the buffer image.
#include <cstring>

#include "keypad.h"

namespace e2e {
namespace {

constexpr char kFail[] = "echo 0:ABCDEF-0001-0002 > \"$BOARD_SIM_ROOT/tmp/failinfo\"; exit 1";

struct CountCase {
    const char* name;
    int32_t countLeft;
    const char* body;
    bool esc;  // pressed while the program runs
    const char* outcome;
    bool ends;  // the control program ends with "PRJ LOCK"
    int32_t countAfter;
    const char* line4;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class Count : public ::testing::TestWithParam<CountCase> {};

TEST_P(Count, IsWrittenBackAfterTheRun) {
    const CountCase& c = GetParam();
    Board board;
    prjbuild::Project project = ScriptProject(c.body);
    project.countLeft = c.countLeft;
    PutProject(board, "count.prj", project);
    board.WriteText("/tmp/mmc/sysusr", "PN:COUNT.PRJ\n");
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kEnter});
    const std::string left = "LEFT:" + std::to_string(c.countLeft);
    EXPECT_EQ(Lcd(board, 3, left), Row(left));
    Press(board, {kDown, kEnter});  // only AUTO can be chosen: DOWN stays on it
    ASSERT_TRUE(board.WaitConsole("#D:Parent running\n")) << board.Console();
    if (c.esc) Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, ResultRow(0, "AUTO", c.outcome)), ResultRow(0, "AUTO", c.outcome));
    EXPECT_EQ(Lcd(board, 3, c.line4), Row(c.line4));
    EXPECT_EQ(board.WaitExit(c.ends ? 5000 : 200), c.ends ? 0 : -1);
    EXPECT_EQ(prjbuild::InfoOf(board.ReadFile("/tmp/mmc/count.prj")).CountLeft, c.countAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Count,
    ::testing::Values(
        CountCase{"good_of_five", 5, "exit 5", false, " OK", false, 4, "LEFT:4"},
        CountCase{"last_good", 1, "exit 5", false, " OK", true, 0, "PRJ LOCK"},
        CountCase{"last_cancelled", 1, "exec sleep 30", true, " CANCEL", true, 0, "PRJ LOCK"},
        CountCase{"last_failed", 1, kFail, false, " FAIL", false, 1, "ABCDEF-0001-0002"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Count, NoLimitOffersEveryNameAndWritesNothing) {
    Board board;
    const prjbuild::Project project = ScriptProject("exit 5");
    PutProject(board, "free.prj", project);
    board.WriteText("/tmp/mmc/sysusr", "PN:FREE.PRJ\n");
    const Bytes before = board.ReadFile("/tmp/mmc/free.prj");
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kEnter, kDown, kDown, kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(2, "SECOND", " OK")), ResultRow(2, "SECOND", " OK"));
    Press(board, {kUp, kUp, kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(0, "AUTO", " OK")), ResultRow(0, "AUTO", " OK"));
    EXPECT_EQ(board.ReadFile("/tmp/mmc/free.prj"), before);
}

constexpr char kRecord[] = "0 0010 00 00 01 FF";
constexpr size_t kSnAt = 0x10;

prjbuild::Project SnProject() {
    prjbuild::Project project = NorProject();
    project.param.SnEnable = 1;
    project.snRecord = Bytes(kRecord, kRecord + std::strlen(kRecord));
    project.snStart = kSnAt;
    project.snEnd = kSnAt + 3;
    project.snStep = 1;
    project.snFormat = 1;
    return project;
}

// The record and the four bytes of the buffer image in the project file.
std::pair<std::string, Bytes> Stored(const Board& board) {
    const Bytes file = board.ReadFile("/tmp/mmc/sn.prj");
    const PrjInfo info = prjbuild::InfoOf(file);
    const auto image = file.begin() + info.BufOffset[0] + kSnAt;
    return {std::string(file.begin() + info.SnOffset, file.begin() + info.SnOffset + info.SnLen),
            Bytes(image, image + 4)};
}

// Selects "SN.PRJ" in the menu and opens the RUN screen.
void SelectAndRun(Board& board, const prjbuild::Project& project) {
    PutProject(board, "sn.prj", project);
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kDown, kEnter});
    EXPECT_EQ(Lcd(board, 2, "SN.PRJ"), Row("SN.PRJ"));
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 2, "2:SELECT PROJECT"), Row("2:SELECT PROJECT"));
    // The selection wrote the record's number into the image.
    EXPECT_EQ(Stored(board), std::make_pair(std::string(kRecord), Bytes{0, 0, 1, 0xFF}));
    Press(board, {kUp, kEnter});
    EXPECT_EQ(Lcd(board, 1, "SN:000001FF"), Row("SN:000001FF"));
}

TEST(SerialNumber, GoodAutoRunStepsTheRecordAndTheImage) {
    Board board(kNorBoard);
    NorChip(board, 0x00);
    SelectAndRun(board, SnProject());
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(0, "AUTO", " OK")), ResultRow(0, "AUTO", " OK"));
    EXPECT_EQ(Lcd(board, 1, "SN:00000200"), Row("SN:00000200"));
    EXPECT_EQ(NorChipBytes(board, kSnAt, 4), (Bytes{0, 0, 1, 0xFF})) << "the chip got the number";
    EXPECT_EQ(Stored(board), std::make_pair(std::string("0 0010 00 00 02 00"), Bytes{0, 0, 2, 0}));
    // Verify now compares the chip with the next number and fails; a single operation does
    // not step it.
    Press(board, {kDown, kDown, kDown, kDown, kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(4, "VERIFY", " FAIL")), ResultRow(4, "VERIFY", " FAIL"));
    EXPECT_EQ(Stored(board), std::make_pair(std::string("0 0010 00 00 02 00"), Bytes{0, 0, 2, 0}));
}

TEST(SerialNumber, FailedRunLeavesTheNumber) {
    Board board(kNorBoard);
    prjbuild::Project project = SnProject();
    project.param.IdMaker = 0x55;
    SelectAndRun(board, project);
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(0, "AUTO", " FAIL")), ResultRow(0, "AUTO", " FAIL"));
    EXPECT_EQ(Stored(board), std::make_pair(std::string(kRecord), Bytes{0, 0, 1, 0xFF}));
}

// The RUN screen steps the number before it counts: the run that uses the last count still
// steps it, then the control program ends.
TEST(SerialNumber, LastCountedRunStillSteps) {
    Board board(kNorBoard);
    NorChip(board, 0x00);
    prjbuild::Project project = SnProject();
    project.countLeft = 1;
    SelectAndRun(board, project);
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 3, "PRJ LOCK"), Row("PRJ LOCK"));
    EXPECT_EQ(board.WaitExit(), 0);
    EXPECT_EQ(Stored(board), std::make_pair(std::string("0 0010 00 00 02 00"), Bytes{0, 0, 2, 0}));
    EXPECT_EQ(prjbuild::InfoOf(board.ReadFile("/tmp/mmc/sn.prj")).CountLeft, 0);
}

}  // namespace
}  // namespace e2e
