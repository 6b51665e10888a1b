// nor_spi_secreg run by the control program from a project stored on the SD card, in the DLL
// mode: the PC selects the project and starts AUTO, and the program takes the array image from
// buffer 0 and the security-register image from buffer 1 of the project file.
#include <fstream>
#include <string>

#include "board_fixture.h"
#include "chip.h"
#include "nor_chip.h"
#include "prjbuild.h"

namespace e2e {
namespace {

constexpr uint32_t kArrayBytes = 0x10000, kOtpStart = 0x1000, kOtpBytes = 65;

prjbuild::Project SecregProject() {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam(
        {.deviceName = "NOR16",
         .description = "serial NOR with security registers",
         .opNames = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect,"
                    "Program_otp,Read_otp,Verify_otp,BlankCheck_otp",
         .autoSeq = "16524C9B",
         .vccLevel = 33});
    project.param.AreaStart[0] = 0;
    project.param.AreaLength[0] = kArrayBytes;
    project.param.AreaEnd[0] = kArrayBytes - 1;
    project.param.AreaStart[1] = kOtpStart;
    project.param.AreaLength[1] = kOtpStart + kOtpBytes;
    project.param.AreaEnd[1] = kOtpStart + kOtpBytes - 1;
    project.param.IdMaker = 0xEF;
    project.param.IdDevice = 0x18;
    project.algo = prjbuild::ReadFile(NOR_SECREG);
    project.buffers.push_back(prjbuild::Pattern(kArrayBytes, 21));
    project.buffers.push_back(prjbuild::Pattern(kOtpStart + 0x100, 22));
    return project;
}

// ReadId, Erase, BlankCheck, Program, Verify, BlankCheck_otp, Program_otp and Verify_otp.
TEST(SecregFromStoredProject, AutoInDllModeArrayAndSecReg) {
    Board board("target = spinor\ntarget.preset = uniform16m\n");
    board.Start();
    board.Command(1, 10, 2);
    ASSERT_TRUE(board.WaitConsole("#D: OEM DLL  WM #\n"));
    const prjbuild::Project project = SecregProject();
    board.WriteFile("/tmp/mmc/sec.prj", prjbuild::Build(project));
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));
    board.Command(7, 0, 0, "sec.prj");
    EXPECT_EQ(board.ReceiveData(360).size(), 360u);
    board.Command(4, 0, 0);
    ASSERT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n", 20000)) << board.Console();

    EXPECT_EQ(NorChipBytes(board, 0, kArrayBytes), project.buffers[0]);
    spinor::NvRegisters nv{};
    std::ifstream(board.Host("/.board/spinor.nv"), std::ios::binary)
        .read(reinterpret_cast<char*>(&nv), sizeof nv);
    const Bytes& otp = project.buffers[1];
    EXPECT_EQ(Bytes(nv.secReg, nv.secReg + kOtpBytes),
              Bytes(otp.begin() + kOtpStart, otp.begin() + kOtpStart + kOtpBytes))
        << "register 1 holds buffer 1 from area 1's start";
    EXPECT_EQ(Bytes(nv.secReg + kOtpBytes, nv.secReg + 256), Bytes(256 - kOtpBytes, 0xFF));
}

}  // namespace
}  // namespace e2e
