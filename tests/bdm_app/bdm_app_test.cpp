// Projects holding a BDM program, its FPGA image and its buffer are stored on the SD card,
// selected and run as AUTO through the control program; the chip ends up holding the buffer.
#include <algorithm>
#include <cstring>

#include "auto_run.h"
#include "board_fixture.h"
#include "flash_store.h"
#include "fpga_image.h"
#include "prjbuild.h"

namespace e2e {
namespace {

constexpr const char* kOps = "Program,Read,Verify,BlankCheck,Erase,Security";

struct BdmProject {
    const char* program;  // the executable
    const char* engine;   // its FPGA image
    const char* preset;   // the chip in the socket
    size_t bufferBytes;
    void (*param)(ParamBlock&);
};

prjbuild::Project Build(const BdmProject& b) {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam({.deviceName = "BDM",
                                         .description = b.preset,
                                         .opNames = kOps,
                                         .autoSeq = "513",
                                         .fpgaInRemote = 1,
                                         .vccLevel = 50});
    project.param.Vcc2Level = 50;
    b.param(project.param);
    project.algo = prjbuild::ReadFile(b.program);
    const std::vector<uint8_t> fpga = sim::MakeFpgaImage(b.engine);
    project.fpga[0] = prjbuild::Bytes(fpga.begin(), fpga.end());
    project.buffers.push_back(prjbuild::Pattern(b.bufferBytes, 25));
    return project;
}

// What a stored run leaves: the project's buffer and the chip's memory image.
struct Outcome {
    const char* preset;
    Bytes buffer, chip;

    // The chip's memory m from global address from, n bytes.
    Bytes Chip(sim::bdm::Memory m, uint32_t from, size_t n) const {
        const sim::bdm::Preset& p = *sim::bdm::FindPreset(preset);
        EXPECT_EQ(chip.size(), sim::bdm::StoreBytes(p));
        if (chip.size() != sim::bdm::StoreBytes(p)) return {};
        Bytes image = chip;
        sim::bdm::FlashStore store(p, image);
        const auto part = store.Part(m);
        const uint32_t first = m == sim::bdm::Memory::kProgram ? p.program.first : p.data.first;
        return Bytes(part.begin() + (from - first), part.begin() + (from - first) + n);
    }
    Bytes Buffer(size_t from, size_t n) const {
        return Bytes(buffer.begin() + from, buffer.begin() + from + n);
    }
};

// Builds the project, stores, selects and runs it as AUTO (Erase, Program, Verify).
Outcome RunStored(const BdmProject& b) {
    const prjbuild::Project project = Build(b);
    Board board(std::string("target = bdm\ntarget.preset = ") + b.preset + "\n");
    board.Start();
    board.Remote();
    board.Store("bdm.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}}, 20000);
    board.Command(7, 0, 0, "bdm.prj");
    board.ExpectRecords({{133, 360, "1"}});
    EXPECT_STREQ(reinterpret_cast<const char*>(board.ReceiveData(360).data()), kOps);
    board.ExpectRecords({{128, 11}});
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));
    const auto steps = RunAuto(board, project.buffers[0]);
    EXPECT_TRUE(steps);
    if (steps) {
        EXPECT_EQ(*steps, (std::vector<std::string>{"5", "1", "3", "0"}));
    }
    return {b.preset, project.buffers[0], board.ReadFile("/.board/bdm.mem")};
}

TEST(BdmFromStoredProject, EepromVariantAuto) {
    const BdmProject b{MCU8_EEPROM, "BDMBIT", "eeprom", 0x10000, [](ParamBlock& p) {
                           p.ParamWords[0] = 0x1000;  // flash 0x1000-0x10FF, 0xFF00-0xFFFF
                           p.ParamWords[1] = 0x1100;
                           p.ParamWords[2] = 0xFF00;
                           p.ParamWords[3] = 0x1700;  // EEPROM halves of 256 bytes
                           p.AreaLength[0] = 0x10000;
                       }};
    const Outcome run = RunStored(b);
    using sim::bdm::Memory;
    EXPECT_EQ(run.Chip(Memory::kProgram, 0x1000, 0x100), run.Buffer(0x1000, 0x100));
    EXPECT_EQ(run.Chip(Memory::kProgram, 0xFF00, 0xAE), run.Buffer(0xFF00, 0xAE));
    EXPECT_EQ(run.Chip(Memory::kData, 0x300, 0x100), run.Buffer(0, 0x100));
    EXPECT_EQ(run.Chip(Memory::kData, 0x700, 0x100), run.Buffer(0x100, 0x100));
}

TEST(BdmFromStoredProject, ByteEngineAuto) {
    const BdmProject b{MCU8_BYTEENG, "BDMBYTE", "byteeng", 0x10000, [](ParamBlock& p) {
                           p.ParamWords[0] = 0xFE00;  // flash 0xFE00-0xFFFF
                           p.ParamWords[1] = 0x3140;  // EEPROM 0x3100-0x313F
                           p.ParamWords[2] = 0xFF6E;
                           p.ParamWords[3] = 0xFF6F;
                           p.AreaLength[0] = 0x10000;
                           p.ConfigBlock[0] = 0x12;  // 31250 Hz
                           p.ConfigBlock[1] = 0x7A;
                       }};
    const Outcome run = RunStored(b);
    using sim::bdm::Memory;
    EXPECT_EQ(run.Chip(Memory::kProgram, 0xFE00, 0x160), run.Buffer(0xFE00, 0x160));
    EXPECT_EQ(run.Chip(Memory::kData, 0x3100, 0x40), run.Buffer(0x3100, 0x40));
}

TEST(BdmFromStoredProject, Mcu32Auto) {
    const BdmProject b{MCU32, "BDMBYTE", "mcu32", 0x800, [](ParamBlock& p) {
                           p.ParamWords[1] = 0xFF803A;
                           p.ParamWords[2] = 0xFF8039;
                           p.ParamWords[3] = 0xFF8038;
                           p.AreaLength[0] = 0x800;
                           p.ConfigBlock[0] = 0x12;  // 31250 Hz
                           p.ConfigBlock[1] = 0x7A;
                       }};
    const Outcome run = RunStored(b);
    using sim::bdm::Memory;
    EXPECT_EQ(run.Chip(Memory::kProgram, 0, 0x3FC), run.Buffer(0, 0x3FC));
    EXPECT_EQ(run.Chip(Memory::kProgram, 0x410, 0x3F0), run.Buffer(0x410, 0x3F0));
}

}  // namespace
}  // namespace e2e
