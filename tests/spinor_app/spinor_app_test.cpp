// The PC stores a project holding nor_spi_sectorunprotect and its buffer on the SD card,
// selects it and runs AUTO through the control program; the chip ends up holding the buffer.
#include <cstring>

#include "auto_run.h"
#include "board_fixture.h"
#include "nor_chip.h"
#include "prjbuild.h"

namespace e2e {
namespace {

void ExpectChipHolds(const Board& board, const Bytes& image) {
    EXPECT_EQ(NorChipBytes(board, 0, kNorImage), image);
    EXPECT_EQ(NorChipBytes(board, kNorImage, 0x1000), Bytes(0x1000, 0xFF)) << "erased past it";
    EXPECT_EQ(NorChipBytes(board, kNorChipBytes - 0x1000, 0x1000), Bytes(0x1000, 0xFF));
}

TEST(SpiNorFromStoredProject, AutoProgramsTheBuffer) {
    Board board(kNorBoard);
    NorChip(board, 0x00);
    board.Start();
    board.Remote();

    const prjbuild::Project project = NorProject();
    const Bytes& buffer = project.buffers[0];
    board.Store("nor.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}});

    board.Command(7, 0, 0, "nor.prj");
    board.ExpectRecords({{133, 360, "1"}});
    const Bytes names = board.ReceiveData(360);
    EXPECT_STREQ(reinterpret_cast<const char*>(names.data()),
                 "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect");
    board.ExpectRecords({{128, 11}});
    EXPECT_EQ(board.ReadFile("/tmp/algo"), project.algo);
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));

    // The PC answers the data requests of Program and Verify from the buffer.
    const auto steps = RunAuto(board, buffer);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (std::vector<std::string>{"1", "6", "5", "2", "4", "0"}));
    ExpectChipHolds(board, buffer);
}

// In the DLL mode the program takes its data from the selected project's buffer.
TEST(SpiNorFromStoredProject, AutoInDllModeProgramsBuffer) {
    Board board(kNorBoard);
    NorChip(board, 0x00);
    board.Start();
    board.Command(1, 10, 2);
    ASSERT_TRUE(board.WaitConsole("#D: OEM DLL  WM #\n"));
    const prjbuild::Project project = NorProject();
    board.WriteFile("/tmp/mmc/nor.prj", prjbuild::Build(project));
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));
    board.Command(7, 0, 0, "nor.prj");
    EXPECT_EQ(board.ReceiveData(360).size(), 360u);
    board.Command(4, 0, 0);
    ASSERT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n", 20000)) << board.Console();
    ExpectChipHolds(board, project.buffers[0]);
}

}  // namespace
}  // namespace e2e
