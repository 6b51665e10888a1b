// A project holding mcu8_bdm_eeprom, the BDM bit image and its buffer is stored on the SD
// card, selected and run as AUTO through the control program; the chip ends up holding the
// buffer.
#include <algorithm>
#include <cstring>

#include "auto_run.h"
#include "board_fixture.h"
#include "flash_store.h"
#include "fpga_image.h"
#include "prjbuild.h"

namespace e2e {
namespace {

prjbuild::Project BdmProject() {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam({.deviceName = "BDM8",
                                         .description = "8-bit BDM with EEPROM",
                                         .opNames = "Program,Read,Verify,BlankCheck,Erase,Security",
                                         .autoSeq = "513",
                                         .fpgaInRemote = 1,
                                         .vccLevel = 50});
    ParamBlock& p = project.param;
    p.Vcc2Level = 50;
    p.ParamWords[0] = 0x1000;  // flash 0x1000-0x10FF and 0xFF00-0xFFFF
    p.ParamWords[1] = 0x1100;
    p.ParamWords[2] = 0xFF00;
    p.ParamWords[3] = 0x1700;  // EEPROM halves of 256 bytes
    p.AreaLength[0] = 0x10000;
    p.AreaEnd[0] = 0xFFFF;
    project.algo = prjbuild::ReadFile(BDM_PROGRAM);
    const std::vector<uint8_t> fpga = sim::MakeFpgaImage("BDMBIT");
    project.fpga[0] = prjbuild::Bytes(fpga.begin(), fpga.end());
    project.buffers.push_back(prjbuild::Pattern(0x10000, 25));
    return project;
}

TEST(BdmFromStoredProject, AutoProgramsTheBuffer) {
    const prjbuild::Project project = BdmProject();
    const Bytes& buffer = project.buffers[0];
    Board board("target = bdm\ntarget.preset = eeprom\n");
    board.Start();
    board.Remote();
    board.Store("bdm8.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}}, 20000);
    board.Command(7, 0, 0, "bdm8.prj");
    board.ExpectRecords({{133, 360, "1"}});
    EXPECT_STREQ(reinterpret_cast<const char*>(board.ReceiveData(360).data()),
                 "Program,Read,Verify,BlankCheck,Erase,Security");
    board.ExpectRecords({{128, 11}});
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));

    const auto steps = RunAuto(board, buffer);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (std::vector<std::string>{"5", "1", "3", "0"}));

    const sim::bdm::Preset& preset = *sim::bdm::FindPreset("eeprom");
    Bytes image = board.ReadFile("/.board/bdm.mem");
    ASSERT_EQ(image.size(), sim::bdm::StoreBytes(preset));
    sim::bdm::FlashStore chip(preset, image);
    const auto flash = chip.Program();
    EXPECT_TRUE(
        std::equal(buffer.begin() + 0x1000, buffer.begin() + 0x1100, flash.begin() + 0x1000));
    EXPECT_TRUE(
        std::equal(buffer.begin() + 0xFF00, buffer.begin() + 0xFFAE, flash.begin() + 0xFF00));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 0x100, chip.Data().begin() + 0x300));
    EXPECT_TRUE(
        std::equal(buffer.begin() + 0x100, buffer.begin() + 0x200, chip.Data().begin() + 0x700));
}

}  // namespace
}  // namespace e2e
