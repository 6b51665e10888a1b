// A serial number that cannot be stepped any more (the decimal text "99" in two bytes) after a
// good run: the device got the last number, the record and the image keep it, and no further
// production run of the project programs a device with it again, on the RUN screen, in
// triggered mass production, in ATE mode and as a group member.

#include "external_inputs.h"
#include "production_board.h"

namespace e2e {
namespace {

constexpr char kRecord[] = "0 0010 39 39";
constexpr uint32_t kImage = 0x1000, kSnAt = 0x10;
constexpr char kStopped[] = "PRJ STOP:SN OVERFLOW";

prjbuild::Project LastNumberProject() {
    prjbuild::Project project = NorAreaProject(0, kImage, 50, "16524");
    WithSerialNumber(project, kRecord, kSnAt, 2, 3);
    // The image holds the record's number, as the PC builds it.
    project.buffers[0][kSnAt] = project.buffers[0][kSnAt + 1] = 0x39;
    return project;
}

// The good run with the last number: the chip has it, the file still holds it.
void ExpectLastNumberUsed(Board& board, const std::string& file) {
    EXPECT_EQ(NorChipBytes(board, kSnAt, 2), (Bytes{0x39, 0x39})) << board.Console();
    const Bytes bytes = board.ReadFile("/tmp/mmc/" + file);
    const PrjInfo info = prjbuild::InfoOf(bytes);
    EXPECT_EQ(
        std::string(bytes.begin() + info.SnOffset, bytes.begin() + info.SnOffset + info.SnLen),
        kRecord);
    EXPECT_EQ(Bytes(bytes.begin() + info.BufOffset[0] + kSnAt,
                    bytes.begin() + info.BufOffset[0] + kSnAt + 2),
              (Bytes{0x39, 0x39}));
    EXPECT_TRUE(board.WaitConsole("cannot be stepped: its production is stopped"))
        << board.Console();
    NorChip(board, 0x00);  // the next device
}

// A refused run leaves the next device as it is and shows why.
void ExpectRefused(Board& board, size_t runs) {
    EXPECT_EQ(Lcd(board, 3, kStopped), Row(kStopped));
    Pause(200);
    EXPECT_EQ(Count(board.Console(), "#D:chldpid"), runs);
    EXPECT_EQ(NorChipBytes(board, 0, 16), Bytes(16, 0)) << "the device was not programmed";
}

void SelectListed(Board& board, const std::string& shown) {
    Press(board, {kDown, kEnter});
    ASSERT_EQ(Lcd(board, 2, shown), Row(shown));
    Press(board, {kEnter});
    ASSERT_EQ(Lcd(board, 2, "2:SELECT PROJECT"), Row("2:SELECT PROJECT"));
}

TEST(SnStop, RunScreen) {
    Board board(kNorBoard);
    PutProject(board, "sn.prj", LastNumberProject());
    ASSERT_TRUE(StartStandalone(board));
    SelectListed(board, "SN.PRJ");
    Press(board, {kUp, kEnter});
    EXPECT_EQ(Lcd(board, 1, "SN:3939"), Row("SN:3939"));
    Press(board, {kEnter});
    EXPECT_EQ(board.LcdLine(3, Row(kStopped), 8000), Row(kStopped)) << board.Console();
    EXPECT_EQ(Lcd(board, 1, "SN OVERFLOW"), Row("SN OVERFLOW"));
    EXPECT_EQ(board.Peer().LcdLines()[2], ResultRow(0, "AUTO", " OK"));
    ExpectLastNumberUsed(board, "sn.prj");
    Press(board, {kEnter});
    ExpectRefused(board, 1);
    EXPECT_EQ(Leds(board, (std::array<int, 3>{0, 1, 0})), (std::array<int, 3>{0, 1, 0}));
    // Selected anew, the project still holds the used number.
    Press(board, {kEsc});
    SelectListed(board, "SN.PRJ");
    Press(board, {kUp, kEnter, kEnter});
    ExpectRefused(board, 1);
}

TEST(SnStop, MassProduction) {
    Board board(std::string(kNorBoard) + "time.scale = 0.1\n");
    PutProject(board, "sn.prj", LastNumberProject());
    ASSERT_TRUE(StartStandalone(board));
    SelectListed(board, "SN.PRJ");
    Press(board, {kDown, kDown, kDown, kEnter, kEnter});
    EXPECT_EQ(Lcd(board, 2, "    WAITING..."), Row("    WAITING..."));
    sim::SetSocket(board.Root(), true);
    // The run, the message, and back to the menu.
    EXPECT_EQ(board.LcdLine(2, Row("1:IO TRIGGER"), 8000), Row("1:IO TRIGGER")) << board.Console();
    ExpectLastNumberUsed(board, "sn.prj");
    // Opened again, it waits for no device: the project has to be mended first.
    Press(board, {kEnter});
    ExpectRefused(board, 1);
    EXPECT_EQ(Lcd(board, 2, "1:IO TRIGGER"), Row("1:IO TRIGGER"));
    EXPECT_EQ(Count(board.Console(), "#D:GDelay"), 1u);
}

TEST(SnStop, AteMode) {
    Board board(kNorBoard);
    PutProject(board, "sn.prj", LastNumberProject());
    sim::SetAteNumber(board.Root(), 1);
    board.Start();
    EXPECT_EQ(Lcd(board, 1, "SN.PRJ"), Row("SN.PRJ"));
    sim::SetAteStart(board.Root(), true);
    EXPECT_EQ(board.LcdLine(3, Row(kStopped), 8000), Row(kStopped)) << board.Console();
    ExpectLastNumberUsed(board, "sn.prj");
    sim::SetAteStart(board.Root(), false);
    EXPECT_EQ(Lcd(board, 2, "  WAITING START..."), Row("  WAITING START..."));
    sim::SetAteStart(board.Root(), true);
    ExpectRefused(board, 1);
    EXPECT_EQ(Leds(board, (std::array<int, 3>{0, 1, 0})), (std::array<int, 3>{0, 1, 0}));
}

TEST(SnStop, GroupMember) {
    Board board(kNorBoard);
    PutProject(board, "sn.prj", LastNumberProject());
    PutProject(board, "next.prj", NorAreaProject(kImage, 2 * kImage, 51, "1"));  // ReadId
    board.WriteText("/tmp/mmc/g.qgf",
                    "Project Num:2\r\nOption:1\r\n\r\n\r\nsn.prj\r\n1\r\n\r\nnext.prj\r\n2\r\n");
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kUp, kEnter, kEnter});
    EXPECT_EQ(board.LcdLine(3, Row("ALL OK!"), 15000), Row("ALL OK!")) << board.Console();
    ExpectLastNumberUsed(board, "sn.prj");
    Press(board, {kEnter});
    EXPECT_EQ(board.LcdLine(3, Row("FAIL:1"), 15000), Row("FAIL:1")) << board.Console();
    EXPECT_EQ(Count(board.Console(), "#D:chldpid"), 3u) << "only the second member ran again";
    EXPECT_EQ(NorChipBytes(board, 0, 16), Bytes(16, 0));
}

}  // namespace
}  // namespace e2e
