// The road through the control program for each controller's program: the PC stores a project
// holding the program, the SWD image and the buffer on the card, selects it and runs AUTO; the
// chip holds the buffer.
#include <algorithm>
#include <cstring>

#include "board_fixture.h"
#include "chip_presets.h"
#include "flash_controller.h"
#include "fpga_image.h"
#include "operation_answers.h"
#include "prjbuild.h"
#include "region_store.h"

namespace e2e {
namespace {

constexpr size_t kImageBytes = 0x4000;

struct RoadCase {
    const char* program;
    const char* path;
    const char* preset;
    const char* opNames;
    const char* autoSeq;  // erase, blank check, program, verify
};

const RoadCase kCases[] = {
    {"halfword", HALFWORD_PATH, "m0-halfword-64k",
     "ReadId,Program,Read,Verify,Erase,BlankCheck,Option_Byte,Option_Read", "15624"},
    {"eeprom", EEPROM_PATH, "m3-eeprom-128k",
     "ReadId,Program,Read,Verify,BlankCk,Erase,EE_Prog,EE_Read,EE_Ver,EE_Blank,Opt_Write,"
     "Opt_Read",
     "16524"},
    {"keyedcmd", KEYEDCMD_PATH, "m4-keyed-128k",
     "ReadId,Program,Read,Verify,Erase,BlankCheck,Security", "15624"},
    {"directwrite", DIRECTWRITE_PATH, "m4-direct-256k",
     "ReadId,Program,Read,Verify,Erase,BlankCheck", "15624"},
    {"iap", IAP_PATH, "m4-iap-512k", "ReadId,Program,Read,Verify,Erase,BlankCheck", "5624"},
    {"srom", SROM_PATH, "m0-srom-32k",
     "Read_Id,Program,Read,Verify,BlankCheck,Erase,Protect,Read_Protect", "6524"},
};

prjbuild::Project ProjectFor(const RoadCase& c, uint32_t dpidr) {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam({.deviceName = "CORTEXM",
                                         .description = c.program,
                                         .opNames = c.opNames,
                                         .autoSeq = c.autoSeq,
                                         .fpgaInRemote = 1});
    ParamBlock& p = project.param;
    p.AreaEnd[0] = kImageBytes - 1;
    p.AreaLength[0] = kImageBytes;
    p.AreaLength[1] = 512;
    p.AreaEnd[1] = 511;
    p.Vcc2Level = 33;
    p.IdMaker = int32_t((dpidr >> 20) & 0xFF);
    p.IdDevice = int32_t(dpidr & 0xFFF);
    project.algo = prjbuild::ReadFile(c.path);
    const std::vector<uint8_t> fpga = sim::MakeFpgaImage("SWD");
    project.fpga[0] = prjbuild::Bytes(fpga.begin(), fpga.end());
    project.buffers.push_back(prjbuild::Pattern(kImageBytes, 41));
    // A bootable image: its first word, the initial stack pointer, in SRAM (the ROM-IAP
    // program's calls after a core reset run on it).
    const uint32_t sp = sim::swd::FindPreset(c.preset)->sramBase + 0x1000;
    for (int i = 0; i < 4; ++i) project.buffers[0][i] = uint8_t(sp >> (8 * i));
    project.buffers.push_back(prjbuild::Pattern(512, 42));
    return project;
}

// Runs AUTO, answering data requests from the buffer; the records until its end.
std::vector<std::string> RunAuto(Board& board, const Bytes& buffer) {
    board.Command(4, 0, 0);
    OperationAnswers answers(board.Peer(), buffer, 0);
    std::vector<std::string> seen;
    for (;;) {
        const Record r = board.Next(20000);
        if (r.Code == -1) return seen;
        if (r.Code == 145) continue;
        seen.push_back(std::to_string(r.Code) + "/" + std::to_string(r.Value) + "/" +
                       r.TextString());
        answers.Take(r);
        if (answers.Ends(r)) return seen;
    }
}

class ControllerRoad : public testing::TestWithParam<RoadCase> {};

TEST_P(ControllerRoad, StoredProjectAuto) {
    const RoadCase& c = GetParam();
    const sim::swd::ChipPreset chip = *sim::swd::FindPreset(c.preset);
    Board board(std::string("target = cortexm-swd\ntarget.preset = ") + c.preset + "\n");
    board.Start();
    board.Remote();
    const prjbuild::Project project = ProjectFor(c, chip.dpidr);
    const Bytes& image = project.buffers[0];

    board.Store("ctl.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}}, 20000);
    board.Command(7, 0, 0, "ctl.prj");
    board.ExpectRecords({{133, 360, "1"}});
    EXPECT_EQ(board.ReceiveData(360).size(), 360u);
    board.ExpectRecords({{128, 11}});
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));

    const std::vector<std::string> seen = RunAuto(board, image);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "128/2/0"), seen.end())
        << testing::PrintToString(seen) << board.Console();
    EXPECT_EQ(board.LcdLine(2, "AUTO          OK    "), "AUTO          OK    ");

    // The main flash is the store's first region, after its 64-byte header.
    const Bytes store = board.ReadFile("/.board/cortexm-swd.mem");
    ASSERT_EQ(store.size(), sim::swd::FlashStoreBytes(chip.flash));
    const auto flash = store.begin() + sim::swd::RegionStore::kHeaderBytes;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash));
}

INSTANTIATE_TEST_SUITE_P(Programs, ControllerRoad, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RoadCase>& info) {
                             return std::string(info.param.program);
                         });

}  // namespace
}  // namespace e2e
