// The project list of command 8: the members of every group first, tagged with their group
// file, a project of two groups twice and not again on its own, and a text that never grows
// past its 8192 bytes.
#include <cstring>
#include <set>

#include "production_board.h"

namespace e2e {
namespace {

std::string GroupOf(const std::vector<std::string>& members) {
    std::string text = "Project Num:" + std::to_string(members.size()) + "\r\nOption:1\r\n\r\n";
    for (size_t i = 0; i < members.size(); ++i)
        text += "\r\n" + members[i] + "\r\n" + std::to_string(i + 1) + "\r\n";
    return text;
}

// Command 8 on a board in remote mode: the list's entries, each split into its six fields.
std::vector<std::vector<std::string>> ListOf(Board& board, std::string* raw = nullptr) {
    board.Command(8, 0, 0);
    const Record r = board.Next();
    EXPECT_EQ(r.Code, 135) << Show(r) << board.Console();
    const Bytes data = board.ReceiveData(size_t(r.Value));
    const std::string text(data.begin(), data.end());
    if (raw) *raw = text;
    std::vector<std::vector<std::string>> entries;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find(';', at);
        EXPECT_NE(end, std::string::npos) << "a cut entry at " << at;
        if (end == std::string::npos) break;
        std::vector<std::string> fields;
        const std::string entry = text.substr(at, end - at);
        for (size_t from = 0;;) {
            const size_t comma = entry.find(',', from);
            fields.push_back(entry.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        EXPECT_EQ(fields.size(), 6u) << entry;
        entries.push_back(fields);
        at = end + 1;
    }
    return entries;
}

TEST(PrjList, GroupMembersComeFirstOncePerGroup) {
    Board board;
    for (const char* name : {"a.prj", "b.prj", "c.prj"}) PutProject(board, name, ScriptProject(""));
    Bytes broken = prjbuild::Build(ScriptProject(""));
    broken.push_back(0);
    board.WriteFile("/tmp/mmc/d.prj", broken);
    board.WriteText("/tmp/mmc/g1.qgf", GroupOf({"a.prj", "b.prj"}));
    board.WriteText("/tmp/mmc/g2.qgf", GroupOf({"b.prj"}));
    board.Start();
    board.Remote();
    const auto entries = ListOf(board);
    ASSERT_EQ(entries.size(), 5u);
    const size_t size = prjbuild::Build(ScriptProject("")).size();
    std::multiset<std::string> members;
    for (size_t i = 0; i < 3; ++i) {
        members.insert(entries[i][0] + "@" + entries[i][5]);
        EXPECT_EQ(entries[i][1], "SCRIPT");
        EXPECT_EQ(entries[i][2], "shell");
        EXPECT_EQ(entries[i][3], std::to_string(size));
        EXPECT_EQ(entries[i][4], "0");
    }
    EXPECT_EQ(members,
              (std::multiset<std::string>{"a.prj@g1.qgf", "b.prj@g1.qgf", "b.prj@g2.qgf"}));
    std::multiset<std::string> alone;
    for (size_t i = 3; i < 5; ++i) {
        alone.insert(entries[i][0] + "," + entries[i][3] + "," + entries[i][4]);
        EXPECT_EQ(entries[i][5], "") << "listed on its own";
    }
    EXPECT_EQ(alone, (std::multiset<std::string>{"c.prj," + std::to_string(size) + ",0",
                                                 "d.prj," + std::to_string(size + 1) + ",3"}));
    EXPECT_TRUE(board.WaitConsole("#D:G:g1.qgf\n"));
}

// A project whose entry has the given field lengths.
prjbuild::Project Sized(size_t device, size_t description) {
    prjbuild::Project project = ScriptProject("");
    std::memset(&project.param, 0, 32 + sizeof project.param.Description);
    // A device name of 32 characters runs on into the description, as the board reads it.
    std::memset(project.param.DeviceName, 'D', std::min<size_t>(device, 32));
    std::memset(project.param.Description, 'x', description);
    return project;
}

// Entries are appended whole while the text is at most 8071 characters long, never past the
// 8192 bytes: a long entry that does not fit is left out, a shorter one after it still goes in,
// and once the text is past 8071 nothing more does.
TEST(PrjList, TextStaysWithinItsBuffer) {
    Board board;
    std::vector<std::string> members;
    for (int i = 0; i < 29; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%025d%02d.prj", 0, i);
        members.push_back(name);
        PutProject(board, name, Sized(32, 91));  // 263 characters an entry
    }
    prjbuild::Project huge = Sized(32, 92);  // the device name runs on to the operation names
    std::memset(huge.param.OpNames, 'O', 359);
    const std::string hugeEntry = "huge.prj," + std::string(32 + 92 + 359, 'D') + "," +
                                  std::string(92, 'x') + "," +
                                  std::to_string(prjbuild::Build(huge).size()) + ",1,big.qgf;";
    PutProject(board, "huge.prj", huge);
    PutProject(board, "short.prj", Sized(5, 5));
    members.push_back("huge.prj");
    members.push_back("short.prj");
    board.WriteText("/tmp/mmc/big.qgf", GroupOf(members));
    for (int i = 0; i < 8; ++i)
        PutProject(board, "free" + std::to_string(i) + ".prj", Sized(8, 50));
    board.Start();
    board.Remote();
    std::string text;
    const auto entries = ListOf(board, &text);
    EXPECT_LE(text.size(), 8192u);
    EXPECT_GT(text.size(), 8071u) << "it was filled";
    ASSERT_GE(entries.size(), 30u);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(entries[size_t(i)][0], members[size_t(i)]);
    // The long member would have carried the text past its buffer; the short one after it fits.
    const size_t before = text.find("short.prj,");
    ASSERT_NE(before, std::string::npos) << text;
    EXPECT_LE(before, 8071u);
    EXPECT_GT(before + hugeEntry.size(), 8192u) << "the huge entry would not have fitted";
    EXPECT_EQ(text.find("huge.prj"), std::string::npos);
    size_t free = 0;
    for (const auto& e : entries) free += e[0].rfind("free", 0) == 0;
    EXPECT_GT(free, 0u);
    EXPECT_LT(free, 8u) << "entries after the limit are left out";
}

}  // namespace
}  // namespace e2e
