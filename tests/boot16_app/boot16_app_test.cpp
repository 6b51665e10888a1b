// Each 16-bit boot-loader program stored in a project on the SD card, selected and run as AUTO
// through the control program, the PC answering its data requests from the project's buffer;
// the chip's memory then holds the buffer's.
#include <string>
#include <vector>

#include "auto_run.h"
#include "board_fixture.h"
#include "prjbuild.h"

namespace e2e {
namespace {

// A stretch of a chip memory file that must hold the buffer's bytes from bufferAt.
struct ChipPart {
    std::string file;
    // fileAt counts from the start of the model's file and bufferAt from the start of the
    // project's buffer. They differ when the file begins above address 0: syncboot.flash starts at
    // 0xE000, so buffer offset 0x20000 is file offset 0x12000.
    size_t fileAt, bufferAt, size;
};

// The digits of autoSeq are places in opNames counted from 1: SyncBoot's "24" is Program and
// Verify, which the other lists hold at 3 and 4. Both strings have to follow the program's own
// numbering.
struct StoredJob {
    const char* name;
    const char* program;
    std::string description;  // the board's target lines
    const char* opNames;
    const char* autoSeq;
    // Has to reach bufferAt + size of every chip part, since the test checks only the chip file's
    // length before it compares: Uart1w needs 0xF1000 + 0x1000 = 0xF2000.
    size_t bufferBytes;
    void (*setUp)(ParamBlock&);
    std::vector<ChipPart> chipParts;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in StoredJob's namespace;
// a failure then shows the job's name instead of a dump of bytes.
void PrintTo(const StoredJob& j, std::ostream* os) {
    *os << j.name;
}

prjbuild::Project ProjectOf(const StoredJob& job) {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam({.deviceName = "BOOT16",
                                         .description = "16-bit boot loader",
                                         .opNames = job.opNames,
                                         .autoSeq = job.autoSeq,
                                         .vccLevel = 33,
                                         .vppLevel = 33});
    project.param.Vcc2Level = 33;
    job.setUp(project.param);
    project.algo = prjbuild::ReadFile(job.program);
    project.buffers.push_back(prjbuild::Pattern(job.bufferBytes, 17));
    return project;
}

class Boot16FromStoredProject : public ::testing::TestWithParam<StoredJob> {};

TEST_P(Boot16FromStoredProject, AutoPrograms) {
    const StoredJob& job = GetParam();
    prjbuild::Project project = ProjectOf(job);
    // A reference, so that the ID bytes set below reach the stored project as well as the bytes
    // handed to RunAuto and the final comparison.
    Bytes& buffer = project.buffers[0];
    if (job.name == std::string("SyncBoot")) {
        for (uint32_t a : {0xFFFDF, 0xFFFE3, 0xFFFEB, 0xFFFEF, 0xFFFF3, 0xFFFF7, 0xFFFFB}) {
            buffer[a] = 0x3C;  // an ID code the blank chip takes
        }
    }
    Board board(job.description);
    board.Start();
    board.Remote();
    board.Store("boot16.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}}, 20000);
    board.Command(7, 0, 0, "boot16.prj");
    board.ExpectRecords({{133, 360, "1"}});
    // The string ends at the first zero byte, so only the names at the head of the 360 bytes are
    // compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(board.ReceiveData(360).data())),
              job.opNames);
    board.ExpectRecords({{128, 11}});
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));

    const auto steps = RunAuto(board, buffer);
    ASSERT_TRUE(steps) << board.Console();
    std::vector<std::string> expected;
    // One string per digit and a closing "0": autoSeq "34" expects "3", "4", "0".
    for (const char* c = job.autoSeq; *c; ++c) expected.emplace_back(1, *c);
    expected.push_back("0");
    EXPECT_EQ(*steps, expected);
    for (const ChipPart& part : job.chipParts) {
        const Bytes chip = board.ReadFile("/.board/" + part.file);
        // Stops at a short file before the iterators below could run past its end.
        ASSERT_GE(chip.size(), part.fileAt + part.size) << part.file;
        EXPECT_EQ(Bytes(chip.begin() + part.fileAt, chip.begin() + part.fileAt + part.size),
                  Bytes(buffer.begin() + part.bufferAt, buffer.begin() + part.bufferAt + part.size))
            << part.file << " at " << part.fileAt;
    }
}

void Uart1wParam(ParamBlock& p) {
    p.ParamBytes[0] = 0x00, p.ParamBytes[1] = 0x7F, p.ParamBytes[2] = 0xFF;
    p.IdMaker = 0x10;
    p.IdDevice = 0x7E;
}
void LoaderParam(ParamBlock& p) {
    p.IdMaker = 0x11;
}
void SyncBootParam(ParamBlock& p) {
    // Range 2 starts at 0x20 * 0x1000 = 0x20000 and ends at the area length 0x22000, which gives
    // the 0x2000 bytes of the job's second chip part.
    p.ParamWords[2] = 0x20;
    p.AreaLength[0] = 0x22000;
}

// CodeOnly runs on the same target as Uart1w but lists no data part, since its program writes the
// code flash only. Loader's buffer is 16 MB because the chip's 64 KB sit at its very end, from
// 0xFF0000.
INSTANTIATE_TEST_SUITE_P(
    Jobs, Boot16FromStoredProject,
    ::testing::Values(StoredJob{"Uart1w",
                                UART1W_PROGRAM,
                                "target = uart1w\ntarget.preset = code32k\n",
                                "ReadId,BlankCheck,Program,Verify,Erase,Security",
                                "34",
                                0xF2000,
                                Uart1wParam,
                                {{"uart1w.code", 0, 0, 0x8000},
                                 {"uart1w.data", 0, 0xF1000, 0x1000}}},
                      StoredJob{"CodeOnly",
                                CODEONLY_PROGRAM,
                                "target = uart1w\ntarget.preset = code32k\n",
                                "ReadId,BlankCheck,Program,Verify,Erase,Security",
                                "34",
                                0x8000,
                                Uart1wParam,
                                {{"uart1w.code", 0, 0, 0x8000}}},
                      StoredJob{"Loader",
                                LOADER_PROGRAM,
                                "target = ramloader\n",
                                "ReadId,BlankCheck,Program,Verify,Erase,Security",
                                "3",
                                0x1000000,
                                LoaderParam,
                                {{"ramloader.flash", 0, 0xFF0000, 0x10000}}},
                      StoredJob{"SyncBoot",
                                SYNCBOOT_PROGRAM,
                                "target = syncboot\n",
                                "ReadID,Program,Read,Verify,Erase,BlankCheck",
                                "24",
                                0x100000,
                                SyncBootParam,
                                {{"syncboot.flash", 0, 0xE000, 0x6000},
                                 {"syncboot.flash", 0x20000 - 0xE000, 0x20000, 0x2000}}}),
    [](const ::testing::TestParamInfo<StoredJob>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
