// One run per family through the control program from a project stored on the SD card:
// mcu16_jtag with the JTAG image for the FPGA, fpga_jtag_optable with its three buffers in the
// DLL mode (the program reads them from the project file), and pld_isp; each chip ends up
// holding the buffers.
#include <cstring>
#include <span>

#include "auto_run.h"
#include "board_fixture.h"
#include "fpga_image.h"
#include "isp_chip.h"
#include "prjbuild.h"
#include "store.h"

namespace e2e {
namespace {

// The project stored, selected, its parameter block sent, as the PC does it in remote mode.
void StoreAndSelect(Board& board, const prjbuild::Project& project, const char* opNames) {
    board.Store("job.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}}, 20000);
    board.Command(7, 0, 0, "job.prj");
    board.ExpectRecords({{133, 360, "1"}});
    EXPECT_STREQ(reinterpret_cast<const char*>(board.ReceiveData(360).data()), opNames);
    board.ExpectRecords({{128, 11}});
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));
}

template <typename Look>
auto LookAtChip(const Board& board, const char* preset, Look look) {
    const sim::jtag::JtagPreset p = *sim::jtag::FindPreset(preset);
    Bytes image = board.ReadFile("/.board/jtag.mem");
    image.resize(sim::jtag::StoreBytes(p));
    sim::jtag::JtagStore store(p, image);
    return look(store);
}

TEST(JtagFromStoredProject, Mcu16AutoProgramsAndProtects) {
    constexpr const char* kOps = "ReadId,Program,Read,Verify,Erase,BlankCheck,Protect";
    constexpr size_t kBytes = 0x2000;
    prjbuild::Project project;
    project.param = prjbuild::MakeParam({.deviceName = "MCU16",
                                         .description = "16-bit MCU over JTAG",
                                         .opNames = kOps,
                                         .autoSeq = "156247",
                                         .fpgaInRemote = 1});
    ParamBlock& p = project.param;
    p.AreaLength[0] = kBytes;
    p.AreaEnd[0] = kBytes - 1;
    p.IdMaker = 0x1820;
    p.IdDevice = 0x2B4C;
    const uint8_t password[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(p.ConfigBlock, password, sizeof password);
    project.algo = prjbuild::ReadFile(MCU16_JTAG);
    const std::vector<uint8_t> fpga = sim::MakeFpgaImage("JTAG");
    project.fpga[0] = prjbuild::Bytes(fpga.begin(), fpga.end());
    project.buffers.push_back(prjbuild::Pattern(kBytes, 31));

    Board board("target = jtag\ntarget.preset = mcu16-128k\n");
    board.Start();
    board.Remote();
    StoreAndSelect(board, project, kOps);
    const auto steps = RunAuto(board, project.buffers[0]);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (std::vector<std::string>{"1", "5", "6", "2", "4", "7", "0"}));
    LookAtChip(board, "mcu16-128k", [&](sim::jtag::JtagStore& s) {
        EXPECT_EQ(Bytes(s.Flash().begin(), s.Flash().begin() + kBytes), project.buffers[0]);
        EXPECT_EQ(Bytes(s.SecurityPage(0).begin(), s.SecurityPage(0).begin() + 8),
                  Bytes(password, password + 8));
        return 0;
    });
}

TEST(JtagFromStoredProject, FpgaOptableAutoInDllMode) {
    constexpr const char* kOps = "ReadId,Program,Read,Verify,Erase,BlankCheck,security";
    const sim::jtag::JtagPreset chip = *sim::jtag::FindPreset("optable-small");
    prjbuild::Project project;
    project.param = prjbuild::MakeParam(
        {.deviceName = "FPGA", .description = "flash FPGA", .opNames = kOps, .autoSeq = "15624"});
    ParamBlock& p = project.param;
    p.ParamWords[0] = chip.rows;
    p.ParamWords[1] = chip.rowBits;
    p.ParamWords[2] = chip.bsrBits;
    p.IdMaker = 0x012B;
    p.IdDevice = 0x2043;
    project.algo = prjbuild::ReadFile(FPGA_OPTABLE);
    Bytes fuses = prjbuild::Pattern(static_cast<size_t>(chip.rows * chip.rowBits + 80), 32);
    for (uint8_t& f : fuses) f &= 1;
    project.buffers = {fuses, {0xCA, 0xFE, 0x12, 0x34}};

    Board board("target = jtag\ntarget.preset = optable-small\n");
    board.Start();
    board.Command(1, 10, 2);
    ASSERT_TRUE(board.WaitConsole("#D: OEM DLL  WM #\n"));
    board.WriteFile("/tmp/mmc/fpga.prj", prjbuild::Build(project));
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));
    board.Command(7, 0, 0, "fpga.prj");
    EXPECT_EQ(board.ReceiveData(360).size(), 360u);
    board.Command(4, 0, 0);
    ASSERT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n", 20000)) << board.Console();
    LookAtChip(board, "optable-small", [&](sim::jtag::JtagStore& s) {
        EXPECT_EQ(Bytes(s.Rows().begin(), s.Rows().end()), Bytes(fuses.begin(), fuses.end() - 80));
        EXPECT_EQ(s.Header().done, 1);
        EXPECT_EQ(s.UserCode()[0], 1) << "bit 7 of 0xCA";
        EXPECT_EQ(s.UserCode()[2], 0) << "bit 5 of 0xCA";
        return 0;
    });
}

TEST(JtagFromStoredProject, PldIspAuto) {
    constexpr const char* kOps = "ReadId,Program,Read,Verify,Erase,BlankCheck,security";
    const sim::isppld::IspPreset chip = *sim::isppld::FindPreset("isp-5v");
    prjbuild::Project project;
    project.param = prjbuild::MakeParam({.deviceName = "PLD",
                                         .description = "ISP logic device",
                                         .opNames = kOps,
                                         .autoSeq = "15624"});
    ParamBlock& p = project.param;
    p.ParamWords[0] = chip.rows;
    p.ParamWords[1] = chip.halfRowFuses;
    p.IdMaker = chip.fields[3];
    p.IdDevice = chip.fields[2];
    project.algo = prjbuild::ReadFile(PLD_ISP);
    Bytes fuses = prjbuild::Pattern(static_cast<size_t>(chip.rows * 2 * chip.halfRowFuses), 33);
    for (uint8_t& f : fuses) f &= 1;
    project.buffers = {fuses};

    Board board("target = isppld\ntarget.preset = isp-5v\n");
    board.Start();
    board.Remote();
    StoreAndSelect(board, project, kOps);
    const auto steps = RunAuto(board, fuses);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (std::vector<std::string>{"1", "5", "6", "2", "4", "0"}));
    const Bytes file = board.ReadFile("/.board/isppld.fuses");
    ASSERT_EQ(file.size(), sim::isppld::StoreBytes(chip));
    EXPECT_EQ(Bytes(file.begin() + sim::isppld::kStoreHeaderBytes, file.end()), fuses);
}

}  // namespace
}  // namespace e2e
