// The SD card's password at the start of the keypad modes: a wrong password and then the right
// one open the card, three refused ones lock the entry without a fourth try on the card.
#include <ostream>

#include "external_inputs.h"
#include "keypad.h"

namespace e2e {
namespace {

constexpr char kLockedCard[] = "sd.password = 123789\ntime.scale = 0.1\n";

struct ModeCase {
    const char* name;
    bool ate;
    const char* screen;  // what the mode shows once the card is open
    int line;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class Unlock : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Unlock, BadThenGoodPasswordOpensCard) {
    const ModeCase& c = GetParam();
    Board board(kLockedCard);
    PutProject(board, "p.prj", ScriptProject("exit 5"));
    if (c.ate) {
        sim::InputsAt(board.Root()).ateByte = 0x81;
        board.Start();
    } else {
        ASSERT_TRUE(StartStandalone(board, false));
    }
    EXPECT_EQ(Lcd(board, 0, "     SD LOCKED"), Row("     SD LOCKED")) << board.Console();
    EXPECT_EQ(Lcd(board, 2, "000000"), Row("000000"));
    EnterKey(board, "000000", "123456");
    EXPECT_EQ(Lcd(board, 2, "  KEY INCORRECT!"), Row("  KEY INCORRECT!"));
    // RIGHT stops at the sixth digit.
    EXPECT_EQ(Lcd(board, 2, "123456"), Row("123456"));
    Press(board, {kRight, kRight, kRight, kRight, kRight, kRight, kRight, kUp});
    EXPECT_EQ(Lcd(board, 2, "123457"), Row("123457"));
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 2, "  KEY INCORRECT!"), Row("  KEY INCORRECT!"));
    EnterKey(board, "123457", "123789");
    EXPECT_EQ(Lcd(board, c.line, c.screen), Row(c.screen)) << board.Console();
    EXPECT_TRUE(board.WaitConsole("#Ok PASSWORD\n"));
    EXPECT_TRUE(board.Exists("/tmp/mmc/p.prj"));
    EXPECT_TRUE(board.Running());
}

INSTANTIATE_TEST_SUITE_P(Modes, Unlock,
                         ::testing::Values(ModeCase{"standalone", false, kTop, 0},
                                           ModeCase{"ate", true, "P.PRJ", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Unlock, ThreeRefusedPasswordsLockTheEntry) {
    Board board(kLockedCard);
    ASSERT_TRUE(StartStandalone(board, false));
    EXPECT_EQ(Lcd(board, 0, "     SD LOCKED"), Row("     SD LOCKED"));
    std::string field = "000000";
    for (const char* wrong : {"000001", "999999", "123788"}) {
        EnterKey(board, field, wrong);
        field = wrong;
        EXPECT_EQ(Lcd(board, 2, "  KEY INCORRECT!"), Row("  KEY INCORRECT!"));
    }
    // The right password now: the entry is locked, and the card is not asked again.
    EnterKey(board, field, "123789");
    EXPECT_EQ(Lcd(board, 2, "  PASSWORD LOCKED"), Row("  PASSWORD LOCKED"));
    EXPECT_EQ(board.WaitExit(), 1);
    board.Start();
    EXPECT_TRUE(board.WaitConsole("#W:SD Locked\n")) << "the card is still locked";
}

}  // namespace
}  // namespace e2e
