// Start-up: the bring-up failure, the start screen, and the choice of the work mode by the
// first source that speaks.
#include <chrono>
#include <filesystem>
#include <thread>

#include "board_fixture.h"
#include "external_inputs.h"

namespace e2e {
namespace {

TEST(Startup, BringUpFailureShowsSysInitErrAndEnds) {
    Board board("board.cmdline = console=ttySAC0 root=/dev/mtdblock2\n");
    board.Start();
    EXPECT_EQ(board.WaitExit(), 255);
    EXPECT_EQ(board.Peer().LcdLines()[0], "    SYS INIT ERR    ");
    EXPECT_EQ(board.Peer().Leds(), (std::array<int, 3>{0, 1, 0}));
    EXPECT_NE(board.Console().find("  sys init error!\n"), std::string::npos);
}

TEST(Startup, StartScreenVersionEndsAtSemicolon) {
    Board board("settings.version = 2.31;build7\n");
    board.Start();
    ASSERT_TRUE(board.WaitConsole("#D:loglevel:"));
    board.Command(48);  // dropped: no mode chosen yet
    EXPECT_TRUE(board.WaitConsole("MassModel"));
    const auto lines = board.Peer().LcdLines();
    EXPECT_EQ(lines[0], "    VORANT TQ55     ");
    EXPECT_EQ(lines[2].substr(6, 5), "V2.31");
    EXPECT_EQ(board.Next(300).Code, -1) << "a command before the mode choice gets no reply";
}

// The start text by the brand letter of the identity, and the version up to its first ';'
// at position 26.
TEST(Startup, StartScreenByBrandAndVersionText) {
    const struct {
        const char* description;
        const char* line1;
        const char* line3;
    } cases[] = {
        {"board.ispsn = T400012300250101A\nsettings.version = 1.0\n", "    PELDOR K750     ",
         "                    "},
        {"board.ispsn = T700012300250101A\nsettings.version = ;x\n", "                    ",
         "      V             "},
    };
    for (const auto& c : cases) {
        Board board(c.description);
        board.Start();
        ASSERT_TRUE(board.WaitConsole("#D:loglevel:")) << c.description;
        // The screen follows that line at once; a blank line is only judged after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(board.LcdLine(0, c.line1), c.line1) << c.description;
        EXPECT_EQ(board.LcdLine(2, c.line3), c.line3) << c.description;
    }
}

// A command and a key press both waiting at the first poll: the command is read first.
TEST(Startup, CommandWaitingWithAKeyPressDecides) {
    Board board;
    board.Peer().PressKey(31);
    board.Command(1, 1, 1);
    board.Start();
    ASSERT_TRUE(board.WaitConsole("#D: Remote  WM #\n")) << board.Console();
    EXPECT_EQ(board.Console().find("Standalone"), std::string::npos);
}

// Standalone and ATE mode need the card: without one, "NO SD FOUND!" and the end with 1.
TEST(Startup, KeypadAndAteModesEndWithoutACard) {
    Board standalone("sd.present = 0\n");
    standalone.Start();
    ASSERT_TRUE(standalone.WaitConsole("#D:loglevel:"));
    standalone.Peer().PressKey(31);
    EXPECT_EQ(standalone.WaitExit(), 1) << standalone.Console();
    EXPECT_EQ(standalone.Peer().LcdLines()[2], "    NO SD FOUND!    ");

    Board ate("sd.present = 0\n");
    sim::InputsAt(ate.Root()).ateByte = 0x81;
    ate.Start();
    EXPECT_EQ(ate.WaitExit(), 1) << ate.Console();
    EXPECT_EQ(ate.Peer().LcdLines()[0], "      ATE MODE      ");
    EXPECT_EQ(ate.Peer().LcdLines()[2], "    NO SD FOUND!    ");
}

// A log above 16 MiB is reported when standalone mode opens it.
TEST(Startup, StandaloneReportsAFullLog) {
    Board board("settings.loglevel = 1\n");
    board.WriteFile("/tmp/mmc/log.txt", {});
    std::filesystem::resize_file(board.Host("/tmp/mmc/log.txt"), 0x1000001);
    board.Start();
    ASSERT_TRUE(board.WaitConsole("#D:loglevel:"));
    board.Peer().PressKey(31);
    EXPECT_TRUE(board.WaitConsole("log is full,please read log,or will override it?\n"))
        << board.Console();
}

struct ModeCase {
    int p1;
    const char* console;
    const char* banner;  // nullptr: the LCD is not driven in that mode
};

class ModeChoice : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeChoice, CommandOneSetsModeAndBanner) {
    Board board;
    board.Start();
    ASSERT_TRUE(board.WaitConsole("#D:loglevel:"));
    board.Command(1, 5, 3);  // not a mode: dropped, polling goes on
    board.Command(2, 1, 10);
    board.Command(1, GetParam().p1, 7);
    ASSERT_TRUE(board.WaitConsole(GetParam().console)) << board.Console();
    if (GetParam().banner) {
        ASSERT_TRUE(board.WaitConsole("#D:initmsgs"));
        EXPECT_EQ(board.Peer().LcdLines()[0], GetParam().banner);
    }
    EXPECT_EQ(board.Console().find("par invalid"), std::string::npos)
        << "command 2 before the choice must be dropped";
    ASSERT_TRUE(board.WaitConsole("#D:initmsgs\n"));
    // The opening records go out in mode 1 only; the DLL modes build and drop them.
    EXPECT_EQ(board.Next(300).Code, GetParam().p1 == 1 ? 128 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeChoice,
    ::testing::Values(ModeCase{1, "#D: Remote  WM #\n", "   REMOTE MODE 07   "},
                      ModeCase{10, "#D: OEM DLL  WM #\n", "     DLL MODE 07    "},
                      ModeCase{300, "#D: Agilent DLL  WM #\n", nullptr}));

TEST(Startup, RemoteModeSendsTheOpeningRecords) {
    Board board("settings.cip = 10.1.2.3\nsettings.sip = 10.1.2.9\n");
    board.Start();
    board.Command(1, 1, 1);
    board.ExpectRecords({{128, 5, "250101T1000123:1"},
                         {128, 13},
                         {138, 0, "1.00;sim"},
                         {139, 0, "HardVer:A"},
                         {138, 2, "10.1.2.3"},
                         {138, 3, "10.1.2.9"}});
}

// The opening records tell of a log above 16 MiB, measured when they go out.
TEST(Startup, OpeningRecordsReportAFullLog) {
    Board board;
    board.WriteFile("/tmp/mmc/log.txt", {});
    std::filesystem::resize_file(board.Host("/tmp/mmc/log.txt"), 0x1000001);
    board.Start();
    board.Command(1, 1, 1);
    board.ExpectRecords({{128, 5}, {128, 13}, {144, 0x1000001}, {138, 0}});
    EXPECT_TRUE(board.WaitConsole("#W:log is full\n"));
}

TEST(Startup, KeyPressChoosesStandalone) {
    Board board;
    board.Start();
    ASSERT_TRUE(board.WaitConsole("#D:loglevel:"));
    board.Peer().PressKey(31);
    EXPECT_TRUE(board.WaitConsole("#D: Standalone   WM #\n")) << board.Console();
}

TEST(Startup, AteInputChoosesAteModeExceptOnTheLanBoard) {
    Board ate;
    sim::InputsAt(ate.Root()).ateByte = 0x81;
    ate.Start();
    EXPECT_TRUE(ate.WaitConsole("#D: ATE WM #\n")) << ate.Console();
    EXPECT_EQ(ate.Peer().LcdLines()[0], "      ATE MODE      ");

    // Its own addresses, with no server listening: the LAN poll never connects.
    Board lan(
        "board.hwversion = 2\nsettings.cip = 127.0.7.2\nsettings.sip = 127.0.7.1\n"
        "settings.spt = 9\n");
    sim::InputsAt(lan.Root()).ateByte = 0x81;
    lan.Start();
    ASSERT_TRUE(lan.WaitConsole("#D:loglevel:"));
    lan.Peer().PressKey(61);
    EXPECT_TRUE(lan.WaitConsole("#D: Standalone   WM #\n")) << lan.Console();
    EXPECT_EQ(lan.Console().find("ATE WM"), std::string::npos);
}

}  // namespace
}  // namespace e2e
