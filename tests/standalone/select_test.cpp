// The project selection: the list of the card's projects, the refusal of a project that cannot
// be used, the last-project file and the reselection at the next start, and the key of a
// keyed project.
#include <filesystem>

#include "keypad.h"

namespace e2e {
namespace {

constexpr char kSelectTitle[] = "   SELECT PROJECT";

// The listed names in the card directory's own order, as the board lists them.
std::vector<std::string> CardOrder(const Board& board) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(board.Host("/tmp/mmc"))) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory() ||
            (name.find(".prj") == std::string::npos && name.find(".PRJ") == std::string::npos))
            continue;
        for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        names.push_back(name);
    }
    return names;
}

TEST(Select, ListsTheCardsProjectsInItsOrder) {
    Board board;
    for (const char* name : {"a.prj", "B.PRJ", "c.prj.bak"})
        PutProject(board, name, ScriptProject("exit 5"));
    board.WriteText("/tmp/mmc/notes.txt", "not a project");
    std::filesystem::create_directories(board.Host("/tmp/mmc/d.prj"));
    const std::vector<std::string> order = CardOrder(board);
    ASSERT_EQ(order.size(), 3u);
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kDown, kEnter});
    EXPECT_EQ(Lcd(board, 0, kSelectTitle), Row(kSelectTitle));
    for (size_t i = 0; i <= order.size(); ++i) {
        EXPECT_EQ(Lcd(board, 2, order[i % 3]), Row(order[i % 3]));
        Press(board, {kDown});
    }
    Press(board, {kUp, kUp});
    EXPECT_EQ(Lcd(board, 2, order[2]), Row(order[2])) << "UP from the first shows the last";
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "2:SELECT PROJECT"), Row("2:SELECT PROJECT"));
}

// A project that cannot be used is refused with its reason, and the name shows again.
TEST(Select, UnusableProjectIsRefusedWithItsReason) {
    const struct {
        const char* what;
        void (*spoil)(Bytes& file);
        const char* shown;
    } cases[] = {
        {"last buffer short", [](Bytes& f) { f.push_back(0); }, "ERR:BUFFER END"},
        {"seven buffers", [](Bytes& f) { f[40] = 7; }, "ERR:BUFFER COUNT"},
        {"name runs into the description",
         [](Bytes& f) { std::fill(f.begin() + 252, f.begin() + 252 + 40, 'N'); },
         "ERR:NAME TOO LONG"},
        {"empty", [](Bytes& f) { f.clear(); }, "   INIT PRJ ERROR"},
    };
    for (const auto& c : cases) {
        Board board("time.scale = 0.1\n");
        Bytes file = prjbuild::Build(ScriptProject("exit 5"));
        c.spoil(file);
        board.WriteFile("/tmp/mmc/bad.prj", file);
        ASSERT_TRUE(StartStandalone(board));
        Press(board, {kDown, kEnter, kEnter});
        EXPECT_EQ(Lcd(board, 2, c.shown), Row(c.shown)) << c.what;
        EXPECT_EQ(Lcd(board, 2, "BAD.PRJ"), Row("BAD.PRJ")) << c.what;
        EXPECT_EQ(board.Peer().LcdLines()[0], Row(kSelectTitle)) << c.what;
        EXPECT_FALSE(board.Exists("/tmp/mmc/sysusr")) << c.what;
        Press(board, {kEsc, kUp, kEnter});
        EXPECT_EQ(Lcd(board, 2, "  NO PRJ SELECTED"), Row("  NO PRJ SELECTED")) << c.what;
    }
}

TEST(Select, LockedProjectCannotBeSelected) {
    Board board;
    prjbuild::Project project = ScriptProject("exit 5");
    project.countLeft = 0;
    PutProject(board, "used.prj", project);
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kDown, kEnter, kEnter});
    EXPECT_EQ(Lcd(board, 2, "    PRJ LOCKED"), Row("    PRJ LOCKED"));
    EXPECT_FALSE(board.Exists("/tmp/mmc/sysusr"));
}

// The selection is written to the last-project file and reselected when app starts again.
TEST(Select, LastProjectIsReselectedAfterARestart) {
    Board board;
    PutProject(board, "one.prj", ScriptProject("exit 5", "Alpha"));
    prjbuild::Project two = ScriptProject("exit 5", "Beta");
    two.param =
        prjbuild::MakeParam({.deviceName = "TWO", .description = "second", .opNames = "Beta"});
    PutProject(board, "two.prj", two);
    const std::vector<std::string> order = CardOrder(board);
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kDown, kEnter});
    if (order[0] != "TWO.PRJ") Press(board, {kDown});
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 2, "2:SELECT PROJECT"), Row("2:SELECT PROJECT"));
    const Bytes sysusr = board.ReadFile("/tmp/mmc/sysusr");
    EXPECT_EQ(std::string(sysusr.begin(), sysusr.end()), "PN:TWO.PRJ\n");

    board.Kill();
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 1, "TWO second"), Row("TWO second"));
    Press(board, {kDown});
    EXPECT_EQ(Lcd(board, 2, " 1:BETA"), Row(" 1:BETA"));
}

// A keyed project asks for its key, as often as it takes; at the next start it is not
// reselected by itself.
// A project with key on the card, selected in the menu: the key entry shows.
void OpenKeyEntry(Board& board, const std::string& key) {
    prjbuild::Project project = ScriptProject("exit 5");
    project.prjKey = key;
    PutProject(board, "key.prj", project);
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kDown, kEnter, kEnter});
    EXPECT_EQ(Lcd(board, 0, "     PRJ LOCKED"), Row("     PRJ LOCKED"));
    EXPECT_EQ(Lcd(board, 1, " PLEASE INPUT KEY:"), Row(" PLEASE INPUT KEY:"));
    EXPECT_EQ(Lcd(board, 2, "000000"), Row("000000"));
}

TEST(Select, KeyedProjectAsksForItsKey) {
    Board board("time.scale = 0.1\n");
    OpenKeyEntry(board, "123789");
    EnterKey(board, "000000", "123780");
    EXPECT_EQ(Lcd(board, 2, "  KEY INCORRECT!"), Row("  KEY INCORRECT!"));
    EXPECT_EQ(Lcd(board, 2, "123780"), Row("123780")) << "drawn again with the last entry";
    EnterKey(board, "123780", "123789");
    EXPECT_EQ(Lcd(board, 2, "2:SELECT PROJECT"), Row("2:SELECT PROJECT"));
    EXPECT_TRUE(board.WaitConsole("#D:Ok PASSWORD\n"));
    Press(board, {kUp, kEnter});
    EXPECT_EQ(Lcd(board, 1, "SCRIPT shell"), Row("SCRIPT shell"));
    const Bytes sysusr = board.ReadFile("/tmp/mmc/sysusr");
    EXPECT_EQ(std::string(sysusr.begin(), sysusr.end()), "PN:KEY.PRJ\n");
    const PrjInfo info = prjbuild::InfoOf(board.ReadFile("/tmp/mmc/key.prj"));
    EXPECT_EQ(std::string(info.PrjKey, 6).find("123789"), std::string::npos)
        << "the key's digits do not stand in the file";

    board.Kill();
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 2, "  NO PRJ SELECTED"), Row("  NO PRJ SELECTED"));
}

TEST(Select, KeyEntryLeftWithEscSelectsNothing) {
    Board board("time.scale = 0.1\n");
    OpenKeyEntry(board, "000001");
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "2:SELECT PROJECT"), Row("2:SELECT PROJECT"));
    Press(board, {kUp, kEnter});
    EXPECT_EQ(Lcd(board, 2, "  NO PRJ SELECTED"), Row("  NO PRJ SELECTED"));
}

}  // namespace
}  // namespace e2e
