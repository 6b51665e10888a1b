// Triggered mass production from the MASS PRODUCTION menu on the SPI NOR chip: one AUTO run per
// device that stays in the socket for GDelay, the count and the serial number stepped in the
// project file after each, no second run for a device left in, and a trigger too short to be
// a device dropped as noise.
#include <cstring>

#include "external_inputs.h"
#include "production_board.h"

namespace e2e {
namespace {

constexpr char kRecord[] = "0 0010 00 00 01 FF";
constexpr uint32_t kSnAt = 0x10;
constexpr uint32_t kImage = 0x2000;
constexpr int32_t kCs = 0x5A3C;

// Erase, blank check, program and verify of the image, the serial number in its bytes at
// kSnAt, GDelay 50 ms.
prjbuild::Project MassProject(int32_t countLeft) {
    prjbuild::Project project = NorAreaProject(0, kImage, 21, "16524");
    project.param.GDelay = 50;
    WithSerialNumber(project, kRecord, kSnAt, 4, 1);
    project.countLeft = countLeft;
    project.cs = kCs;
    return project;
}

// Selects "MASS.PRJ" and opens the IO TRIGGER screen.
void OpenMassProduction(Board& board, const prjbuild::Project& project) {
    PutProject(board, "mass.prj", project);
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kDown, kEnter, kEnter});
    ASSERT_EQ(Lcd(board, 2, "2:SELECT PROJECT"), Row("2:SELECT PROJECT"));
    Press(board, {kDown, kDown, kDown, kEnter});
    ASSERT_EQ(Lcd(board, 2, "1:IO TRIGGER"), Row("1:IO TRIGGER"));
    Press(board, {kEnter});
    ASSERT_EQ(Lcd(board, 2, "    WAITING..."), Row("    WAITING...")) << board.Console();
}

std::string SnLine(uint32_t number) {
    char text[24];
    std::snprintf(text, sizeof text, "SN:%08X", number);
    return Row(text);
}

TEST(MassProduction, EachDeviceOnceWithItsNumber) {
    Board board(kNorBoard);
    const prjbuild::Project project = MassProject(5);
    OpenMassProduction(board, project);
    char title[24];
    std::snprintf(title, sizeof title, "MASSP MODE:%X", kCs);
    EXPECT_EQ(board.Peer().LcdLines()[0], Row(title));
    EXPECT_EQ(Lcd(board, 1, "SN:000001FF"), SnLine(0x1FF));
    EXPECT_EQ(Lcd(board, 3, "LEFT:5"), Row("LEFT:5"));
    EXPECT_TRUE(board.Peer().Supply(0).on) << "the socket's supply is on while it waits";

    for (uint32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE("device " + std::to_string(n + 1));
        NorChip(board, 0x00);  // a new device
        sim::SetSocket(board.Root(), true);
        // The run has ended once the stepped number shows.
        EXPECT_EQ(board.LcdLine(1, SnLine(0x200 + n), 8000), SnLine(0x200 + n)) << board.Console();
        EXPECT_EQ(board.Peer().LcdLines()[2], AutoRow(" OK"));
        EXPECT_EQ(board.Peer().LcdLines()[3], Row("LEFT:" + std::to_string(4 - n)));
        Bytes image = project.buffers[0];
        const uint32_t used = 0x1FF + n;
        const uint8_t sn[4] = {0, 0, uint8_t(used >> 8), uint8_t(used)};
        std::copy(sn, sn + 4, image.begin() + kSnAt);
        EXPECT_EQ(NorChipBytes(board, 0, kImage), image) << "the chip got this device's number";

        const Bytes file = board.ReadFile("/tmp/mmc/mass.prj");
        const PrjInfo info = prjbuild::InfoOf(file);
        EXPECT_EQ(info.CountLeft, int32_t(4 - n));
        char record[24];
        std::snprintf(record, sizeof record, "0 0010 00 00 %02X %02X", (used + 1) >> 8 & 0xFF,
                      (used + 1) & 0xFF);
        EXPECT_EQ(
            std::string(file.begin() + info.SnOffset, file.begin() + info.SnOffset + info.SnLen),
            record);
        if (n == 0) {
            Pause(300);  // left in the socket: no second run
            EXPECT_EQ(Count(board.Console(), "#D:chldpid"), 1u);
        }
        sim::SetSocket(board.Root(), false);
        EXPECT_EQ(Lcd(board, 2, "    WAITING..."), Row("    WAITING..."));
    }
    EXPECT_EQ(Count(board.Console(), "#D:chldpid"), 3u);
    EXPECT_EQ(Count(board.Console(), "#D:GDelay 50\n"), 3u);
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "1:IO TRIGGER"), Row("1:IO TRIGGER"));
}

// A trigger is sampled again GDelay later: a pulse that has ended by then is noise; one that
// lasts longer is a device, run once.
TEST(MassProduction, ShortTriggerRunsNothing) {
    Board board(kNorBoard);
    OpenMassProduction(board, MassProject(-1));
    NorChip(board, 0x00);
    sim::PulseSocket(board.Root(), 20);
    ASSERT_TRUE(board.WaitConsole("#D:noise trig\n")) << board.Console();
    Pause(200);
    EXPECT_EQ(Count(board.Console(), "#D:chldpid"), 0u);
    EXPECT_EQ(NorChipBytes(board, 0, 16), Bytes(16, 0)) << "the chip was not touched";
    EXPECT_EQ(Lcd(board, 1, "SN:000001FF"), SnLine(0x1FF));

    sim::PulseSocket(board.Root(), 80);
    EXPECT_EQ(board.LcdLine(1, SnLine(0x200), 8000), SnLine(0x200)) << board.Console();
    EXPECT_EQ(Lcd(board, 2, "    WAITING..."), Row("    WAITING..."));
    Pause(200);
    EXPECT_EQ(Count(board.Console(), "#D:chldpid"), 1u);
    EXPECT_EQ(Count(board.Console(), "#D:noise trig\n"), 1u);
}

}  // namespace
}  // namespace e2e
