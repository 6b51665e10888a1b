// A project holding mcu32_uartboot and its buffer is stored on the SD card, selected and run as
// AUTO through the control program; the chip's two flash areas end up holding the buffer's.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "auto_run.h"
#include "board_fixture.h"
#include "prjbuild.h"

namespace e2e {
namespace {

// The model's default layout: user area of 8 KiB, data area of 2 KiB.
constexpr uint32_t kUserBytes = 0x2000, kDataBytes = 0x800;
constexpr size_t kDataBuf = 0x100000, kUserBuf = 0x1000000 - kUserBytes, kIdAddr = 0x40;
constexpr size_t kBufferBytes = 0x1000000;  // up to the user area's end

prjbuild::Project BootProject() {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam({.deviceName = "BOOTMCU",
                                         .description = "UART boot MCU",
                                         .opNames = "P+V,Program,Read,Verify,BlankCheck,Erase",
                                         .autoSeq = "651",
                                         .vccLevel = 33,
                                         .vppLevel = 33});
    project.param.Vcc2Level = 33;
    project.param.SpeedClass = 0;
    project.param.ParamWords[0] = kIdAddr;
    project.param.ParamBytes[0] = 16;
    project.param.ParamWords[1] = kUserBytes;
    project.param.ParamWords[2] = kDataBytes;
    project.algo = prjbuild::ReadFile(BOOT_PROGRAM);
    project.buffers.push_back(prjbuild::Pattern(kBufferBytes, 21));
    return project;
}

// The chip's ID code as it wants it in the frame: the buffer's four words sent big-endian.
std::string IdCodeOf(const Bytes& buffer) {
    std::string hex;
    for (size_t i = 0; i < 16; ++i) {
        char h[3];
        std::snprintf(h, sizeof h, "%02X", buffer[kIdAddr + (i ^ 3)]);
        hex += h;
    }
    return hex;
}

void ExpectChipHolds(Board& board, const Bytes& buffer) {
    EXPECT_EQ(board.ReadFile("/.board/uartboot.data"),
              Bytes(buffer.begin() + kDataBuf, buffer.begin() + kDataBuf + kDataBytes));
    EXPECT_EQ(board.ReadFile("/.board/uartboot.user"),
              Bytes(buffer.begin() + kUserBuf, buffer.begin() + kUserBuf + kUserBytes));
}

// The PC stores the project, selects it and runs AUTO; it answers the data requests from the
// buffer it stored.
TEST(UartBootFromStoredProject, AutoProgramsTheBuffer) {
    const prjbuild::Project project = BootProject();
    const Bytes& buffer = project.buffers[0];
    Board board("target = uartboot\ntarget.idcode = " + IdCodeOf(buffer) + "\n");
    board.Start();
    board.Remote();
    board.Store("boot.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}}, 20000);
    board.Command(7, 0, 0, "boot.prj");
    board.ExpectRecords({{133, 360, "1"}});
    EXPECT_STREQ(reinterpret_cast<const char*>(board.ReceiveData(360).data()),
                 "P+V,Program,Read,Verify,BlankCheck,Erase");
    board.ExpectRecords({{128, 11}});
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));

    const auto steps = RunAuto(board, buffer);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (std::vector<std::string>{"6", "5", "1", "0"}));
    ExpectChipHolds(board, buffer);
}

TEST(UartBootFromStoredProject, AutoInDllModeProgramsBuffer) {
    const prjbuild::Project project = BootProject();
    const Bytes& buffer = project.buffers[0];
    Board board("target = uartboot\ntarget.idcode = " + IdCodeOf(buffer) + "\n");
    board.Start();
    board.Command(1, 10, 2);
    ASSERT_TRUE(board.WaitConsole("#D: OEM DLL  WM #\n"));
    board.WriteFile("/tmp/mmc/boot.prj", prjbuild::Build(project));
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));
    board.Command(7, 0, 0, "boot.prj");
    const Bytes names = board.ReceiveData(360);
    ASSERT_EQ(names.size(), 360u);
    EXPECT_STREQ(reinterpret_cast<const char*>(names.data()),
                 "P+V,Program,Read,Verify,BlankCheck,Erase");
    board.Command(4, 0, 0);
    ASSERT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n", 20000)) << board.Console();
    ExpectChipHolds(board, buffer);
    // The chip's counters: three connections (Erase, BlankCheck, P+V), each with its ID code.
    const Bytes stats = board.ReadFile("/.board/uartboot.stats");
    ASSERT_EQ(stats.size(), 6 * sizeof(uint32_t));
    uint32_t counts[6];
    std::memcpy(counts, stats.data(), sizeof counts);
    EXPECT_EQ(counts[1], 3u) << "ID-code frames";
    EXPECT_EQ(counts[5], 3u) << "rate changes";
    EXPECT_EQ(counts[3], 5u) << "erase frames: four blocks and the end";
}

}  // namespace
}  // namespace e2e
