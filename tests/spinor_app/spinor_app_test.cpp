// The PC stores a project holding nor_spi_sectorunprotect and its buffer on the SD card,
// selects it and runs AUTO through the control program; the chip ends up holding the buffer.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "auto_run.h"
#include "board_fixture.h"
#include "prjbuild.h"

namespace e2e {
namespace {

constexpr uint32_t kChipBytes = 32u << 20;
constexpr uint32_t kImageBytes = 0x10000;

// A chip that holds zeros where the test does not care: the array file, made before the
// model first maps it.
void OldChip(const Board& board) {
    const std::string path = board.Host("/.board/spinor.array");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, kChipBytes), 0);
    ::close(fd);
}

Bytes ChipBytes(const Board& board, uint32_t at, size_t n) {
    std::ifstream in(board.Host("/.board/spinor.array"), std::ios::binary);
    in.seekg(at);
    Bytes b(n);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    return b;
}

prjbuild::Project NorProject() {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam(
        {.deviceName = "NOR32",
         .description = "serial NOR",
         .opNames = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect",
         .autoSeq = "16524",
         .vccLevel = 33,
         .vppLevel = 33});
    project.param.AreaStart[0] = 0;
    project.param.AreaLength[0] = kImageBytes;
    project.param.AreaEnd[0] = kImageBytes - 1;
    project.param.IdMaker = 0x01;
    project.param.IdDevice = 0x02;
    project.algo = prjbuild::ReadFile(NOR_PROGRAM);
    project.buffers.push_back(prjbuild::Pattern(kImageBytes, 11));
    return project;
}

void ExpectChipHolds(const Board& board, const Bytes& image) {
    EXPECT_EQ(ChipBytes(board, 0, kImageBytes), image);
    EXPECT_EQ(ChipBytes(board, kImageBytes, 0x1000), Bytes(0x1000, 0xFF)) << "erased past it";
    EXPECT_EQ(ChipBytes(board, kChipBytes - 0x1000, 0x1000), Bytes(0x1000, 0xFF));
}

TEST(SpiNorFromStoredProject, AutoProgramsTheBuffer) {
    Board board("target = spinor\ntarget.preset = hybrid32m_bottom\n");
    OldChip(board);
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
TEST(SpiNorFromStoredProject, AutoInDllModeProgramsTheStoredBuffer) {
    Board board("target = spinor\ntarget.preset = hybrid32m_bottom\n");
    OldChip(board);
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
