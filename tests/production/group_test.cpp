// Project groups: every member's AUTO run at its position on the SPI NOR chip (each member
// programs its own area, so the chip shows which ran), the stop-or-go-on option, "FAIL:" with
// the failed positions and the LEDs, the group file's refusals and the screen's wrap.
#include <chrono>
#include <ostream>
#include <thread>

#include "production_board.h"

namespace e2e {
namespace {

constexpr uint32_t kArea = 0x1000;

struct Member {
    std::string name;
    int position;
};

// The group file as the PC writes it: CR LF lines, three per member.
std::string GroupText(int count, int option, const std::vector<Member>& members) {
    std::string text = "Project Num:" + std::to_string(count) +
                       "\r\nOption: " + std::to_string(option) + "\r\n\r\n";
    for (const Member& m : members)
        text += "member\r\n" + m.name + "\r\n " + std::to_string(m.position) + "\r\n";
    return text;
}

// Member k programs chip area k; a failing one reads a wrong ID and programs nothing.
prjbuild::Project MemberProject(int k, bool fails) {
    prjbuild::Project project =
        NorAreaProject(uint32_t(k) * kArea, uint32_t(k + 1) * kArea, uint32_t(40 + k));
    if (fails) project.param.IdMaker = 0x55;
    return project;
}

// Opens the PROJECT GROUP screen from the top menu.
void OpenGroups(Board& board) {
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kUp, kEnter});
    ASSERT_EQ(Lcd(board, 0, "   PROJECT GROUP"), Row("   PROJECT GROUP"));
}

struct GroupCase {
    const char* name;
    int option;
    std::vector<int> positions;  // of the members, in file order
    std::vector<int> failing;    // members (index) whose run fails
    int broken;                  // a member whose file cannot be selected, -1 none
    size_t started;              // members taken up (the first ones)
    std::vector<bool> ran;       // members whose area the chip holds afterwards
    const char* line4;
    std::array<int, 3> leds;
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupRun : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupRun, ShowsTheFailedPositions) {
    const GroupCase& c = GetParam();
    Board board(kNorBoard);
    std::vector<Member> members;
    std::vector<prjbuild::Project> projects;
    for (size_t k = 0; k < c.positions.size(); ++k) {
        const bool fails = std::find(c.failing.begin(), c.failing.end(), int(k)) != c.failing.end();
        projects.push_back(MemberProject(int(k), fails));
        members.push_back({"m" + std::to_string(k) + ".prj", c.positions[k]});
        Bytes file = prjbuild::Build(projects.back());
        if (int(k) == c.broken) file.push_back(0);  // its last buffer stops short of the end
        board.WriteFile("/tmp/mmc/" + members.back().name, file);
    }
    board.WriteText("/tmp/mmc/line.qgf", GroupText(int(members.size()), c.option, members));
    OpenGroups(board);
    EXPECT_EQ(Lcd(board, 2, "LINE.QGF"), Row("LINE.QGF"));
    Press(board, {kEnter});
    EXPECT_EQ(board.LcdLine(3, Row(c.line4), 15000), Row(c.line4)) << board.Console();
    EXPECT_EQ(Leds(board, c.leds), c.leds);
    for (size_t k = 0; k < members.size(); ++k) {
        const uint32_t at = uint32_t(k) * kArea;
        EXPECT_EQ(NorChipBytes(board, at, kArea),
                  c.ran[k] ? AreaImage(projects[k], at, at + kArea) : Bytes(kArea, 0xFF))
            << "member " << k;
        char line[96];
        std::snprintf(line, sizeof line, "#D:grp prj:%zu-m%zu.prj(p%d)\n", k, k,
                      c.positions[k] - 1);
        EXPECT_EQ(Count(board.Console(), line), k < c.started ? 1u : 0u) << line;
    }
    EXPECT_EQ(Count(board.Console(), "#W:invalid prj\n"), c.broken >= 0 ? 1u : 0u);
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "6:PROJECT GROUP"), Row("6:PROJECT GROUP"));
}

constexpr std::array<int, 3> kFailLeds{0, 1, 0}, kPassLeds{0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    Groups, GroupRun,
    ::testing::Values(
        GroupCase{"all_ok", 1, {1, 2, 3}, {}, -1, 3, {true, true, true}, "ALL OK!", kPassLeds},
        GroupCase{"goes_on", 1, {1, 2, 3}, {1}, -1, 3, {true, false, true}, "FAIL:2", kFailLeds},
        GroupCase{"stops", 0, {1, 2, 3}, {1}, -1, 2, {true, false, false}, "FAIL:2", kFailLeds},
        GroupCase{"listed_to_9",
                  1,
                  {9, 2, 10},
                  {0, 1, 2},
                  -1,
                  3,
                  {false, false, false},
                  "FAIL:2 9",
                  kFailLeds},
        GroupCase{"ten_and_above",
                  1,
                  {1, 10, 40},
                  {1, 2},
                  -1,
                  3,
                  {true, false, false},
                  "FAIL:",
                  kFailLeds},
        // Position 40 has no bit in the failed set: the result keeps its own mark.
        GroupCase{
            "only_above_32", 1, {1, 2, 40}, {2}, -1, 3, {true, true, false}, "FAIL:", kFailLeds},
        // A member that cannot be selected is not run, and its position has not been done.
        GroupCase{
            "unselectable", 1, {1, 2, 3}, {}, 1, 3, {true, false, true}, "FAIL:2", kFailLeds}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Group, RefusedGroupFiles) {
    const struct {
        const char* what;
        std::string text;
        const char* shown;
    } cases[] = {
        {"33 members", GroupText(33, 1, {{"m0.prj", 1}}), "ERR:INVALID GROUP"},
        {"0 members", GroupText(0, 1, {}), "ERR:INVALID GROUP"},
        {"missing member", GroupText(2, 1, {{"m0.prj", 1}, {"gone.prj", 2}}), "ERR:INVALID GROUP"},
        {"member outside the card", GroupText(1, 1, {{"../m0.prj", 1}}), "ERR:INVALID GROUP"},
        {"member in a directory", GroupText(1, 1, {{"sub/m0.prj", 1}}), "ERR:INVALID GROUP"},
        {"no count line", "Members:1\r\nOption:1\r\n", "ERR:OPEN GROUP"},
        {"no option line", "Project Num:1\r\nStop:1\r\n", "ERR:OPEN GROUP"},
    };
    Board board(kNorBoard);
    PutProject(board, "m0.prj", MemberProject(0, false));
    PutProject(board, "sub/m0.prj", MemberProject(0, false));
    PutProject(board, "../m0.prj", MemberProject(0, false));  // beside the card's directory
    board.WriteText("/tmp/mmc/g.qgf", cases[0].text);
    OpenGroups(board);
    for (const auto& c : cases) {
        board.WriteText("/tmp/mmc/g.qgf", c.text);
        Press(board, {kEnter});
        EXPECT_EQ(Lcd(board, 2, c.shown), Row(c.shown)) << c.what;
        Press(board, {kUp});  // the one name again
        EXPECT_EQ(Lcd(board, 2, "G.QGF"), Row("G.QGF"));
    }
    EXPECT_EQ(Count(board.Console(), "#D:grp prj"), 0u) << "no member ran";
}

TEST(Group, ScreenWrapsAndNoGroupFile) {
    Board none("time.scale = 0.1\n");
    OpenGroups(none);
    EXPECT_EQ(Lcd(none, 2, "  NO PRJ GROUP"), Row("  NO PRJ GROUP"));
    EXPECT_EQ(Lcd(none, 2, "6:PROJECT GROUP"), Row("6:PROJECT GROUP"));

    Board board;
    for (const char* name : {"a.qgf", "B.QGF", "c.qgf"})
        board.WriteText(std::string("/tmp/mmc/") + name, GroupText(1, 1, {{"x.prj", 1}}));
    OpenGroups(board);
    const auto isName = [](const std::string& line) {
        return line == Row("A.QGF") || line == Row("B.QGF") || line == Row("C.QGF");
    };
    // A key is read before its screen is drawn: wait for a whole name other than the last one.
    const auto nameAfter = [&](const std::string& before) {
        std::string line = board.Peer().LcdLines()[2];
        for (int waited = 0; (line == before || !isName(line)) && waited < 3000; waited += 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            line = board.Peer().LcdLines()[2];
        }
        return line;
    };
    std::vector<std::string> seen{nameAfter("")};
    for (int i = 0; i < 3; ++i) {
        Press(board, {kUp});
        seen.push_back(nameAfter(seen.back()));
    }
    EXPECT_EQ(seen[3], seen[0]) << "UP from the third shows the first again";
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
    for (const std::string& name : seen) EXPECT_TRUE(isName(name)) << name;
    Press(board, {kDown});
    EXPECT_EQ(nameAfter(seen[0]), seen[2]) << "DOWN from the first shows the third";
}

}  // namespace
}  // namespace e2e
