// The menus: the top menu's wrap-around, each submenu and the way back, and the READ OPTION
// setting saved or only toggled.
#include <fstream>

#include "keypad.h"

namespace e2e {
namespace {

constexpr const char* kEntries[] = {"1:RUN",    "2:SELECT PROJECT",  "3:SETTING",
                                    "4:BUFFER", "5:MASS PRODUCTION", "6:PROJECT GROUP"};

TEST(Menus, TopMenuWrapsAtBothEnds) {
    Board board;
    ASSERT_TRUE(StartStandalone(board));
    EXPECT_EQ(Lcd(board, 2, "1:RUN"), Row("1:RUN"));
    for (int i = 5; i >= 0; --i) {
        Press(board, {kUp});
        EXPECT_EQ(Lcd(board, 2, kEntries[i]), Row(kEntries[i])) << "UP to entry " << i + 1;
        EXPECT_EQ(board.Peer().LcdLines()[0], Row(kTop));
    }
    for (int i = 1; i <= 6; ++i) {
        Press(board, {kDown});
        EXPECT_EQ(Lcd(board, 2, kEntries[i % 6]), Row(kEntries[i % 6])) << "DOWN to " << i % 6 + 1;
    }
}

// Without a project: each entry shows its screen, and returns to the top menu on its own entry
// (by ESC, or after its pause).
TEST(Menus, EachEntryShowsItsScreenAndReturns) {
    Board board("time.scale = 0.1\n");
    ASSERT_TRUE(StartStandalone(board));
    const struct {
        int entry;
        const char* title;
        const char* line3;
        bool esc;
    } screens[] = {
        {0, "        RUN", "  NO PRJ SELECTED", false},
        {1, "   SELECT PROJECT", "    NO PROJECT", false},
        {2, "       SETTING", "1:READ OPTION", true},
        {3, kTop, "   NO PRJ SELECTED", false},
        {4, "  MASS PRODUCTION", "   NO PRJ SELECTED", false},
        {5, "   PROJECT GROUP", "  NO PRJ GROUP", false},
    };
    for (const auto& s : screens) {
        Press(board, {kEnter});
        EXPECT_EQ(Lcd(board, 2, s.line3), Row(s.line3)) << kEntries[s.entry];
        EXPECT_EQ(board.Peer().LcdLines()[0], Row(s.title)) << kEntries[s.entry];
        if (s.esc) Press(board, {kEsc});
        EXPECT_EQ(Lcd(board, 2, kEntries[s.entry]), Row(kEntries[s.entry]));
        EXPECT_EQ(Lcd(board, 0, kTop), Row(kTop)) << "back from " << kEntries[s.entry];
        Press(board, {kDown});
    }
}

// With a project: the BUFFER menu switches between its two entries and returns by ESC, the
// MASS PRODUCTION menu shows its one entry. The project reselected at the start is not kept
// open, so the buffer tools report that none is (tests/production has them at work).
TEST(Menus, SubmenusOfASelectedProject) {
    Board board("time.scale = 0.1\n");
    PutProject(board, "s.prj", ScriptProject("exit 5"));
    board.WriteText("/tmp/mmc/sysusr", "PN:S.PRJ\n");
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kUp, kUp, kUp, kEnter});
    EXPECT_EQ(Lcd(board, 0, "       BUFFER"), Row("       BUFFER"));
    EXPECT_EQ(Lcd(board, 2, "1:CHECKSUM      "), Row("1:CHECKSUM"));
    Press(board, {kDown});
    EXPECT_EQ(Lcd(board, 2, "2:DISPLAY BUFFER"), Row("2:DISPLAY BUFFER"));
    Press(board, {kUp});
    EXPECT_EQ(Lcd(board, 2, "1:CHECKSUM"), Row("1:CHECKSUM"));
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 2, "   NO PRJ SELECTED"), Row("   NO PRJ SELECTED"));
    EXPECT_EQ(Lcd(board, 0, "      CHECKSUM"), Row("      CHECKSUM"));
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "1:CHECKSUM"), Row("1:CHECKSUM")) << "back in the BUFFER menu";
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "4:BUFFER"), Row("4:BUFFER"));
    Press(board, {kDown, kEnter});
    EXPECT_EQ(Lcd(board, 0, "  MASS PRODUCTION"), Row("  MASS PRODUCTION"));
    EXPECT_EQ(Lcd(board, 2, "1:IO TRIGGER"), Row("1:IO TRIGGER"));
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "5:MASS PRODUCTION"), Row("5:MASS PRODUCTION"));
}

uint8_t SavedOptions(const Board& board) {
    return board.ReadFile("/tmp/isp/sys/syssetting").at(9);
}

std::string RunTags(Board& board) {
    // From the top menu on "3:SETTING": RUN, operation 1, and its arguments' tag.
    board.WriteFile("/tmp/args", {});
    Press(board, {kUp, kUp, kEnter, kDown, kEnter});
    EXPECT_EQ(Lcd(board, 2, ResultRow(1, "FIRST", " OK")), ResultRow(1, "FIRST", " OK"));
    Press(board, {kEsc, kDown, kDown});
    const Bytes args = board.ReadFile("/tmp/args");
    const std::string text(args.begin(), args.end());
    return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

// Saved with ENTER: "SAVE OK!" and Options bit 0 in the settings file. Left with ESC: the runs
// that follow take the new tag, the file keeps the saved value.
TEST(Menus, ReadOptionSavedOrOnlyToggled) {
    Board board("settings.options = 3\ntime.scale = 0.1\n");
    PutProject(board, "s.prj", ScriptProject("exit 5"));
    board.WriteText("/tmp/mmc/sysusr", "PN:S.PRJ\n");
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kDown, kDown, kEnter, kEnter});
    EXPECT_EQ(Lcd(board, 0, "    READ OPTION"), Row("    READ OPTION"));
    EXPECT_EQ(Lcd(board, 2, "ENABLE "), Row("ENABLE"));
    Press(board, {kUp});
    EXPECT_EQ(Lcd(board, 2, "DISABLE "), Row("DISABLE"));
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 3, "SAVE OK!"), Row("SAVE OK!"));
    EXPECT_EQ(Lcd(board, 2, "1:READ OPTION"), Row("1:READ OPTION"));
    EXPECT_EQ(SavedOptions(board), 2) << "bit 0 cleared, the others kept";
    Press(board, {kEsc});
    EXPECT_EQ(RunTags(board), "_m2__hv1_\n");

    Press(board, {kEnter, kEnter});
    EXPECT_EQ(Lcd(board, 2, "DISABLE"), Row("DISABLE"));
    Press(board, {kDown});
    EXPECT_EQ(Lcd(board, 2, "ENABLE "), Row("ENABLE"));
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "1:READ OPTION"), Row("1:READ OPTION"));
    Press(board, {kEsc});
    EXPECT_EQ(RunTags(board), "_m2__er1__hv1_\n");
    EXPECT_EQ(SavedOptions(board), 2) << "a toggle left with ESC is not saved";
}

}  // namespace
}  // namespace e2e
