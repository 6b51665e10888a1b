// The whole road through the control program: the PC stores a project holding the dual-bank
// program, the SWD image and a buffer on the card, selects it, runs AUTO and a Read, and the
// chip holds the buffer.
#include <algorithm>
#include <cstring>

#include "board_fixture.h"
#include "dualbank_project.h"
#include "operation_answers.h"
#include "prjbuild.h"
#include "sector_flash_store.h"

namespace e2e {
namespace {

constexpr uint32_t kFlashBytes = 2u << 20;
constexpr size_t kImageBytes = 0x8000;

// Runs the operation, answering data requests from buffer; the records until its end.
std::vector<std::string> RunOp(Board& board, int index, const Bytes& buffer) {
    board.Command(4, index, 0);
    OperationAnswers answers(board.Peer(), buffer, index);
    std::vector<std::string> seen;
    for (;;) {
        const Record r = board.Next(20000);
        if (r.Code == -1) {
            seen.push_back("(no record in time)");
            return seen;
        }
        if (r.Code == 145) continue;
        seen.push_back(std::to_string(r.Code) + "/" + std::to_string(r.Value) + "/" +
                       r.TextString());
        const OperationAnswers::Answer answer = answers.Take(r);
        if (answer.sameAsBuffer)
            seen.push_back(*answer.sameAsBuffer ? "(data equal to the buffer)"
                                                : "(data differ from the buffer)");
        if (answers.Ends(r)) return seen;
    }
}

bool Has(const std::vector<std::string>& seen, const std::string& what) {
    return std::find(seen.begin(), seen.end(), what) != seen.end();
}

TEST(ControlProgramRoad, StoreSelectAutoChipHoldsImage) {
    Board board("target = cortexm-swd\ntarget.preset = m4-dual-2m\n");
    // A chip with old contents, so that AUTO must erase it first.
    board.WriteFile("/.board/cortexm-swd.mem", [] {
        Bytes image(sim::swd::SectorFlashStoreBytes(kFlashBytes), 0xFF);
        sim::swd::SectorFlashStore store(image, kFlashBytes);
        std::memset(store.Flash().data(), 0x5A, 0x10000);
        return image;
    }());
    board.Start();
    board.Remote();

    const prjbuild::Project project =
        DualBankProject(DUALBANK_PATH, {.deviceName = "CORTEXM",
                                        .description = "dual-bank Cortex-M",
                                        .imageBytes = kImageBytes,
                                        .imageSeed = 11,
                                        .otpSeed = 12});
    const Bytes& image = project.buffers[0];

    board.Store("swd.prj", prjbuild::Build(project));
    board.ExpectRecords({{128, 4}}, 20000);
    board.Command(7, 0, 0, "swd.prj");
    board.ExpectRecords({{133, 360, "1"}});
    EXPECT_EQ(board.ReceiveData(360).size(), 360u);
    board.ExpectRecords({{128, 11}});
    EXPECT_EQ(board.ReadFile("/tmp/fpga0"), project.fpga[0]);
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    board.Piece(1, Bytes(par, par + sizeof project.param));

    const std::vector<std::string> autoRun = RunOp(board, 0, image);
    EXPECT_TRUE(Has(autoRun, "128/2/0")) << testing::PrintToString(autoRun) << board.Console();
    for (const char* op : {"1", "6", "5", "2", "4"})
        EXPECT_TRUE(Has(autoRun, std::string("128/2/") + op)) << op;
    EXPECT_EQ(board.LcdLine(2, "AUTO          OK    "), "AUTO          OK    ");

    Bytes chip = board.ReadFile("/.board/cortexm-swd.mem");
    ASSERT_EQ(chip.size(), sim::swd::SectorFlashStoreBytes(kFlashBytes));
    sim::swd::SectorFlashStore store(chip, kFlashBytes);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), store.Flash().begin()));
    EXPECT_EQ(store.Flash()[kImageBytes], 0xFF) << "old contents past the image not erased";

    const std::vector<std::string> read = RunOp(board, 3, image);
    EXPECT_TRUE(Has(read, "(data equal to the buffer)")) << testing::PrintToString(read);
    EXPECT_TRUE(Has(read, "128/2/3")) << testing::PrintToString(read);
}

}  // namespace
}  // namespace e2e
