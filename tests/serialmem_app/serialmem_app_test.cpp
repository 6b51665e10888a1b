// The PC stores a project holding one of the serial-memory programs and its buffer on the SD
// card, selects it and runs AUTO through the control program; the chip ends up holding the
// buffer. Once with the PC answering the data requests (remote mode), once in the DLL mode,
// where the program reads its data from the project file.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "auto_run.h"
#include "board_fixture.h"
#include "prjbuild.h"

namespace e2e {
namespace {

Bytes Part(const Bytes& b, size_t from, size_t count) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + count));
}

struct Job {
    const char* name;
    const char* program;
    const char* board;  // the board description
    const char* opNames;
    const char* autoSeq;
    std::vector<std::string> steps;  // the operations AUTO ends, in order
    size_t bufferBytes;
    std::function<void(ParamBlock&)> param;
    // The chip's state files as they should be after the run.
    std::function<void(Board&, const Bytes& buffer)> check;
};

constexpr size_t kPageFlashBytes = 64 * 264;

const Job kJobs[] = {
    {"pageflash",
     PAGEFLASH_PROGRAM,
     "target = dataflash\n",
     "ReadId,Program,Read,Verify,Erase,BlankCheck,Protect,Sector_Lockdown,Prog_Sec_Reg,"
     "Read_Sec_Reg,Verify_Sec_Reg",
     "1524",
     {"1", "5", "2", "4", "0"},
     kPageFlashBytes,
     [](ParamBlock& p) {
         p.IdMaker = 0x1F;
         p.IdDevice = 0x24;
     },
     [](Board& board, const Bytes& buffer) {
         const Bytes chip = board.ReadFile("/.board/dataflash.array");
         ASSERT_EQ(chip.size(), 2048u * 264);
         EXPECT_EQ(Part(chip, 0, kPageFlashBytes), buffer);
         EXPECT_EQ(Part(chip, kPageFlashBytes, 264), Bytes(264, 0xFF)) << "erased past it";
     }},
    {"eeprom8",
     EEPROM8_PROGRAM,
     "target = i2ceeprom\ntarget.preset = addr8-2k\n",
     "Program,Read,Verify,BlankCheck",
     "13",
     {"1", "3", "0"},
     2048,
     [](ParamBlock& p) {
         p.SpeedClass = 1;
         p.ParamWords[0] = 1;
         p.ParamWords[1] = 16;
     },
     [](Board& board, const Bytes& buffer) {
         EXPECT_EQ(board.ReadFile("/.board/i2ceeprom.mem"), buffer);
     }},
    {"eeprom16",
     EEPROM16_PROGRAM,
     "target = i2ceeprom\ntarget.preset = addr16-8k\n",
     "Program,Read,Verify,BlankCheck",
     "13",
     {"1", "3", "0"},
     8192,
     [](ParamBlock& p) {
         p.SpeedClass = 1;
         p.ParamWords[0] = 32;
     },
     [](Board& board, const Bytes& buffer) {
         EXPECT_EQ(board.ReadFile("/.board/i2ceeprom.mem"), buffer);
     }},
    {"mcu8",
     MCU8_PROGRAM,
     "target = mcu8isp\n",
     "ReadId,Program,Read,Verify,Erase,BlankCheck,Program_sgn,read_sgn,Verify_sgn,Security",
     "1562479",
     {"1", "5", "6", "2", "4", "7", "9", "0"},
     0x3840,
     [](ParamBlock& p) {
         p.IdMaker = 0x1E;
         p.IdDevice = 0x73;
         p.AreaLength[0] = 0x3800;
         p.AreaEnd[0] = 0x37FF;
         p.ConfigBlock[2] = 0x05;
     },
     [](Board& board, const Bytes& buffer) {
         const Bytes chip = board.ReadFile("/.board/mcu8isp.mem");
         ASSERT_EQ(chip.size(), 8u + 0x3840);
         EXPECT_EQ(Part(chip, 8, 0x3840), buffer) << "code, EEPROM and user signature";
         EXPECT_EQ(chip[4], 0x05) << "the user fuses";
     }},
};

void PrintTo(const Job& job, std::ostream* os) {
    *os << job.name;
}

prjbuild::Project ProjectOf(const Job& job) {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam({.deviceName = "SERIALMEM",
                                         .description = job.name,
                                         .opNames = job.opNames,
                                         .autoSeq = job.autoSeq,
                                         .vccLevel = 33,
                                         .vppLevel = 33});
    project.param.Vcc2Level = 33;
    project.param.AreaStart[0] = 0;
    project.param.AreaLength[0] = static_cast<int64_t>(job.bufferBytes);
    project.param.AreaEnd[0] = static_cast<int64_t>(job.bufferBytes) - 1;
    job.param(project.param);
    project.algo = prjbuild::ReadFile(job.program);
    project.buffers.push_back(prjbuild::Pattern(job.bufferBytes, 17));
    return project;
}

Bytes ParamOf(const prjbuild::Project& project) {
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    return Bytes(par, par + sizeof project.param);
}

class SerialMemApp : public ::testing::TestWithParam<Job> {};

TEST_P(SerialMemApp, Remote) {
    const Job& job = GetParam();
    Board board(job.board);
    board.Start();
    board.Remote();
    const prjbuild::Project project = ProjectOf(job);
    board.Store("job.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}}, 20000);
    board.Command(7, 0, 0, "job.prj");
    board.ExpectRecords({{133, 360, "1"}});
    EXPECT_STREQ(reinterpret_cast<const char*>(board.ReceiveData(360).data()), job.opNames);
    board.ExpectRecords({{128, 11}});
    board.Piece(1, ParamOf(project));

    const auto steps = RunAuto(board, project.buffers[0]);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, job.steps);
    job.check(board, project.buffers[0]);
}

TEST_P(SerialMemApp, Dll) {
    const Job& job = GetParam();
    Board board(job.board);
    board.Start();
    board.Command(1, 10, 2);
    ASSERT_TRUE(board.WaitConsole("#D: OEM DLL  WM #\n"));
    const prjbuild::Project project = ProjectOf(job);
    board.WriteFile("/tmp/mmc/job.prj", prjbuild::Build(project));
    board.Piece(1, ParamOf(project));
    board.Command(7, 0, 0, "job.prj");
    EXPECT_EQ(board.ReceiveData(360).size(), 360u);
    board.Command(4, 0, 0);
    ASSERT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n", 30000)) << board.Console();
    job.check(board, project.buffers[0]);
}

INSTANTIATE_TEST_SUITE_P(Programs, SerialMemApp, ::testing::ValuesIn(kJobs),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
