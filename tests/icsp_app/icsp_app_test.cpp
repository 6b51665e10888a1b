// The PC stores a project holding mcu16_icsp24_cfgword_128k and its buffer on the SD card,
// selects it and runs AUTO through the control program; the chip ends up holding the buffer.
#include <fstream>

#include "auto_run.h"
#include "board_fixture.h"
#include "icsp16_facts.h"
#include "icsp16_store.h"
#include "prjbuild.h"

namespace e2e {
namespace {

constexpr const char* kPreset = "b32-5632";
constexpr uint32_t kInstructions = 5632;

prjbuild::Project IcspProject() {
    prjbuild::Project project;
    project.param =
        prjbuild::MakeParam({.deviceName = "ICSP16",
                             .description = "configuration words at the end",
                             .opNames = "ReadId,Program,Read,Verify,BlankCheck,Erase,Security",
                             .autoSeq = "1624",
                             .vccLevel = 33,
                             .vppLevel = 33});
    project.param.Vcc2Level = 33;
    project.param.IdDevice = sim::icsp16::FindPreset(kPreset)->deviceId;
    project.algo = prjbuild::ReadFile(ICSP_PROGRAM);
    project.buffers.push_back(prjbuild::Pattern(4 * kInstructions, 17));
    return project;
}

// Program memory as the chip keeps it: 24-bit words.
std::vector<uint32_t> ChipWords(const Board& board) {
    std::ifstream in(board.Host("/.board/icsp16.mem"), std::ios::binary);
    Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const sim::icsp16::Preset& preset = *sim::icsp16::FindPreset(kPreset);
    image.resize(sim::icsp16::StoreBytes(preset.instructions));
    const sim::icsp16::Store store(image, preset);
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < preset.instructions; ++i) words.push_back(store.Word(i));
    return words;
}

TEST(IcspFromStoredProject, AutoProgramsTheBuffer) {
    Board board(std::string("target = icsp16\ntarget.preset = ") + kPreset + "\n");
    board.Start();
    board.Remote();

    const prjbuild::Project project = IcspProject();
    const Bytes& buffer = project.buffers[0];
    board.Store("icsp.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}});
    board.Command(7, 0, 0, "icsp.prj");
    board.ExpectRecords({{133, 360, "1"}});
    EXPECT_EQ(board.ReceiveData(360).size(), 360u);
    board.ExpectRecords({{128, 11}});
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));

    const auto steps = RunAuto(board, buffer);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (std::vector<std::string>{"1", "6", "2", "4", "0"}));
    const std::vector<uint32_t> words = ChipWords(board);
    for (uint32_t i = 0; i < kInstructions; ++i) {
        uint32_t want = buffer[4 * i] | buffer[4 * i + 1] << 8 | buffer[4 * i + 2] << 16;
        if (i == kInstructions - 1) want |= 0x3000;  // configuration word 1 left unprotected
        ASSERT_EQ(words[i], want) << "instruction " << i;
    }
}

}  // namespace
}  // namespace e2e
