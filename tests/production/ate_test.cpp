// ATE mode: the card's projects numbered in sorted name order, the number lines and the start
// line each sampled twice, AUTO once per rising start with the chip programmed by the selected
// project, and a project selected and unpacked again only when the number changes.

#include "external_inputs.h"
#include "production_board.h"

namespace e2e {
namespace {

constexpr uint32_t kImage = 0x1000;

// The board in ATE mode with number on the lines (not 0, which would not choose ATE mode).
void StartAte(Board& board, int number) {
    sim::SetAteNumber(board.Root(), number);
    board.Start();
    ASSERT_TRUE(board.WaitConsole("#D: ATE WM #\n")) << board.Console();
}

class Ate : public ::testing::Test {
  protected:
    void SetUp() override {
        // One image per project, told apart by its pattern; each erases the chip first.
        const char* names[] = {"b.prj", "A.PRJ", "c.prj"};
        for (int i = 0; i < 3; ++i) {
            projects[i] = NorAreaProject(0, kImage, uint32_t(30 + i), "16524");
            PutProject(board, names[i], projects[i]);
        }
        NorChip(board, 0x00);
    }
    // Starts the selected project with the start line held until the run has ended, then drops
    // it: the chip then holds the image of project (0 b.prj, 1 A.PRJ, 2 c.prj).
    void StartAndExpect(int project) {
        const size_t runs = Count(board.Console(), "#D:chldpid");
        sim::SetAteStart(board.Root(), true);
        EXPECT_EQ(board.LcdLine(2, AutoRow(" OK"), 8000), AutoRow(" OK")) << board.Console();
        EXPECT_EQ(Count(board.Console(), "#D:chldpid"), runs + 1);
        EXPECT_EQ(NorChipBytes(board, 0, kImage), AreaImage(projects[project], 0, kImage));
        sim::SetAteStart(board.Root(), false);
        EXPECT_EQ(Lcd(board, 2, "  WAITING START..."), Row("  WAITING START..."));
    }
    Board board{kNorBoard};
    prjbuild::Project projects[3];
};

TEST_F(Ate, NumbersInSortedOrderAndRunsTheSelectedProject) {
    StartAte(board, 2);
    ASSERT_TRUE(board.WaitConsole("prj sort :\n1:A.PRJ\n2:B.PRJ\n3:C.PRJ\n")) << board.Console();
    EXPECT_TRUE(board.WaitConsole("prj counts:3 \n"));
    EXPECT_EQ(Lcd(board, 1, "B.PRJ"), Row("B.PRJ"));
    EXPECT_EQ(Lcd(board, 2, "  WAITING START..."), Row("  WAITING START..."));
    EXPECT_EQ(board.Peer().LcdLines()[0], Row("      ATE MODE"));
    StartAndExpect(0);
    sim::SetAteNumber(board.Root(), 3);
    EXPECT_EQ(Lcd(board, 1, "C.PRJ"), Row("C.PRJ"));
    StartAndExpect(2);
    EXPECT_TRUE(board.WaitConsole("#D:sel new prj:3 C.PRJ\n"));
}

// A start held high runs once; the next run needs the line to drop and rise. The same number
// runs the project already unpacked; another number unpacks its project, and going back
// unpacks the first one again.
TEST_F(Ate, HeldStartRunsOnceAndOnlyANewNumberReselects) {
    StartAte(board, 1);
    EXPECT_EQ(Lcd(board, 1, "A.PRJ"), Row("A.PRJ"));
    const size_t atStart = Unpacks(board);
    sim::SetAteStart(board.Root(), true);
    EXPECT_EQ(board.LcdLine(2, AutoRow(" OK"), 8000), AutoRow(" OK")) << board.Console();
    Pause(300);
    EXPECT_EQ(Count(board.Console(), "#D:ATE start algo\n"), 1u) << "held: no second run";
    EXPECT_EQ(Unpacks(board), atStart + 1);
    sim::SetAteStart(board.Root(), false);
    EXPECT_EQ(Lcd(board, 2, "  WAITING START..."), Row("  WAITING START..."));
    StartAndExpect(1);
    EXPECT_EQ(Count(board.Console(), "#D:ATE start algo\n"), 2u);
    EXPECT_EQ(Unpacks(board), atStart + 1) << "the same number is not unpacked again";

    sim::SetAteNumber(board.Root(), 2);
    EXPECT_EQ(Lcd(board, 1, "B.PRJ"), Row("B.PRJ"));
    StartAndExpect(0);
    EXPECT_EQ(Unpacks(board), atStart + 2);
    sim::SetAteNumber(board.Root(), 1);
    EXPECT_EQ(Lcd(board, 1, "A.PRJ"), Row("A.PRJ"));
    StartAndExpect(1);
    EXPECT_EQ(Unpacks(board), atStart + 3);
}

// A number above the count, no number, unsteady lines and a start too short for two samples
// start nothing; a valid number shows its project again.
TEST_F(Ate, OutOfRangeNoSelectionAndShortStart) {
    StartAte(board, 4);
    EXPECT_EQ(Lcd(board, 1, "SELECT OUT RANGE!"), Row("SELECT OUT RANGE!"));
    EXPECT_TRUE(board.WaitConsole("#D:sel out range:4 \n"));
    sim::SetAteStart(board.Root(), true);
    Pause(100);
    sim::SetAteNumber(board.Root(), 0);
    EXPECT_EQ(Lcd(board, 1, "NO PRJ SELECT!"), Row("NO PRJ SELECT!"));
    Pause(100);
    sim::SetAteStart(board.Root(), false);
    sim::SetAteNumber(board.Root(), 2);
    EXPECT_EQ(Lcd(board, 1, "B.PRJ"), Row("B.PRJ"));
    sim::PulseStart(board.Root(), 10);  // over before the second sample
    Pause(200);
    EXPECT_EQ(Count(board.Console(), "#D:ATE start algo\n"), 0u) << board.Console();
    EXPECT_EQ(NorChipBytes(board, 0, 16), Bytes(16, 0)) << "nothing ran";

    sim::PulseStart(board.Root(), 100);
    EXPECT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n", 8000)) << board.Console();
    EXPECT_EQ(Lcd(board, 2, "  WAITING START..."), Row("  WAITING START..."));
    EXPECT_EQ(Count(board.Console(), "#D:ATE start algo\n"), 1u);
    EXPECT_EQ(NorChipBytes(board, 0, kImage), AreaImage(projects[0], 0, kImage));

    // Out of range while a project is shown, then that number again: its name comes back.
    sim::SetAteNumber(board.Root(), 4);
    EXPECT_EQ(Lcd(board, 1, "SELECT OUT RANGE!"), Row("SELECT OUT RANGE!"));
    sim::SetAteNumber(board.Root(), 2);
    EXPECT_EQ(Lcd(board, 1, "B.PRJ"), Row("B.PRJ"));
}

TEST(AteCard, WithoutProjectsTheLoopEnds) {
    Board board;
    board.WriteText("/tmp/mmc/notes.txt", "not a project");
    StartAte(board, 1);
    EXPECT_EQ(board.WaitExit(), 0) << board.Console();
    EXPECT_EQ(board.Peer().LcdLines()[1], Row("NO PRJ IN SD!"));
    EXPECT_TRUE(board.WaitConsole("prj counts:0 \n#D:no prj in sd\n"));
}

// A project that cannot be selected is not run, and the LEDs say so: the equipment would
// otherwise read the last run's pass.
TEST(AteCard, UnselectableProjectFailsTheStart) {
    Board board(kNorBoard);
    PutProject(board, "a.prj", NorAreaProject(0, kImage, 1, "16524"));
    Bytes broken = prjbuild::Build(NorAreaProject(0, kImage, 2, "16524"));
    broken.push_back(0);  // the last buffer no longer ends at the end of the file
    board.WriteFile("/tmp/mmc/b.prj", broken);
    NorChip(board, 0x00);
    StartAte(board, 1);
    sim::SetAteStart(board.Root(), true);
    EXPECT_EQ(board.LcdLine(2, AutoRow(" OK"), 8000), AutoRow(" OK")) << board.Console();
    sim::SetAteStart(board.Root(), false);
    EXPECT_EQ(Lcd(board, 2, "  WAITING START..."), Row("  WAITING START..."));
    EXPECT_EQ(Leds(board, (std::array<int, 3>{0, 0, 1})), (std::array<int, 3>{0, 0, 1}));
    sim::SetAteNumber(board.Root(), 2);
    EXPECT_EQ(Lcd(board, 1, "B.PRJ"), Row("B.PRJ"));
    sim::SetAteStart(board.Root(), true);
    ASSERT_TRUE(board.WaitConsole("#D:Chkprj fail\n")) << board.Console();
    EXPECT_EQ(Leds(board, (std::array<int, 3>{0, 1, 0})), (std::array<int, 3>{0, 1, 0}));
    EXPECT_EQ(Count(board.Console(), "#D:chldpid"), 1u);
}

}  // namespace
}  // namespace e2e
