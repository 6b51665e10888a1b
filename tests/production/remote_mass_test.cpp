// Remote mass production (command 21): the wait states as records around each device's AUTO
// run, an insert confirmed by two samples 40 ms apart, the end by command 5 during a wait, a
// cancel by command 5 during a run, and the refusal without a whole parameter block.
#include <filesystem>

#include "external_inputs.h"
#include "probe_project.h"
#include "production_board.h"

namespace e2e {
namespace {

constexpr char kOps[] = "Program,Read,Verify,BlankCheck,Erase,ReadConfig,Fail";

class RemoteMass : public ::testing::Test {
  protected:
    void SetUp() override {
        board.Start();
        board.Remote();
    }
    void Load(const Bytes& par, const Bytes& program) {
        board.Piece(1, par);
        board.Piece(2, program);
        ASSERT_TRUE(board.WaitConsole("#D:algo over\n"));
    }
    void ExpectInsertWait() { board.ExpectRecords({{150, 1, ""}, {139, 0, "Waiting Insert..."}}); }
    Board board;
};

TEST_F(RemoteMass, WaitStatesFrameEachRunUntilTheEndCommand) {
    Load(ParamBytes(kOps, "5", 0, 16), ProbeProgram());
    board.Command(21, 7, 9);  // the parameters are not used
    ASSERT_TRUE(board.WaitConsole("#D:start alg \n"));
    for (int device = 0; device < 2; ++device) {
        SCOPED_TRACE("device " + std::to_string(device + 1));
        ExpectInsertWait();
        // High at one sample and low at the next, 40 ms later: no device.
        sim::PulseSocket(board.Root(), 20);
        EXPECT_EQ(board.Next(300).Code, -1);
        sim::SetSocket(board.Root(), true);
        board.ExpectRecords({{130, 1, "0"},
                             {130, 1, "5"},
                             {139, 0, "ERASED"},
                             {128, 2, "5"},
                             {128, 2, "0"},
                             {150, 2, ""},
                             {139, 0, "Waiting Release..."}});
        EXPECT_EQ(board.Next(300).Code, -1) << "a device left in is not run again";
        sim::SetSocket(board.Root(), false);
        board.ExpectRecords({{150, 4, ""}});
    }
    ExpectInsertWait();
    board.Command(5);
    board.ExpectRecords({{150, 5, ""}, {139, 0, "Exit Mass Production"}});
    board.Command(48);  // the command loop reads commands again
    board.ExpectRecords({{138, 0, "1.00;sim"}});
    EXPECT_EQ(Count(board.Console(), "#D:chldpid"), 2u);
}

// Command 5 during a run cancels that run; mass production goes on with the release wait.
TEST_F(RemoteMass, CancelDuringARunGoesOnToTheReleaseWait) {
    Load(ParamBytes("First", "1"), Script("exec sleep 30"));
    board.Command(21);
    ExpectInsertWait();
    sim::SetSocket(board.Root(), true);
    ASSERT_TRUE(board.WaitConsole("#D:Parent running\n")) << board.Console();
    board.Command(5);
    board.ExpectRecords({{128, 3, "0"}, {150, 2, ""}, {139, 0, "Waiting Release..."}});
    sim::SetSocket(board.Root(), false);
    board.ExpectRecords({{150, 4, ""}});
    ExpectInsertWait();
    board.Command(5);
    board.ExpectRecords({{150, 5, ""}, {139, 0, "Exit Mass Production"}});
}

TEST_F(RemoteMass, RefusedWithoutAWholeParameterBlock) {
    std::filesystem::remove(board.Host("/tmp/par"));
    board.Command(21);
    board.ExpectRecords({{129, 2, ""}});
    board.WriteFile("/tmp/par", Bytes(755, 0));
    board.Command(21);
    board.ExpectRecords({{129, 11, ""}});
    EXPECT_EQ(Count(board.Console(), "#SE:open par\n"), 2u);
    sim::SetSocket(board.Root(), true);
    EXPECT_EQ(board.Next(300).Code, -1) << "no wait and no run";
}

}  // namespace
}  // namespace e2e
