// The LAN board: the control program connects to the PC's server; in mode 4 each algorithm
// program makes its own connection for its records and data, in mode 5 runs take their data
// from the selected project and only the control program answers; a store and a job cut off
// by the link.

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "board_fixture.h"
#include "lan_pc.h"
#include "prjbuild.h"
#include "probe_project.h"

namespace e2e {
namespace {

constexpr char kOps[] = "Program,Read,Verify,BlankCheck,Erase,ReadConfig,Fail";
constexpr char kServerIp[] = "127.0.6.1";
constexpr char kBoardIp[] = "127.0.6.2";

// The board on the test's loopback address, its server the test's.
std::string Description(const LanListener& pc) {
    return std::string("board.hwversion = 2\nsettings.cip = ") + kBoardIp +
           "\nsettings.sip = " + kServerIp + "\nsettings.spt = " + std::to_string(pc.Port()) +
           "\nlan.reachable = " + kServerIp + "\n";
}

// A LAN board started against the test's server, its control program connected.
class LanRun : public ::testing::Test {
  protected:
    void SetUp() override {
        board.Start();
        app = pc.Accept();
        ASSERT_TRUE(app) << board.Console();
        ASSERT_TRUE(board.WaitConsole("#D:LAN Connect OK!\n")) << board.Console();
    }

    LanListener pc{kServerIp};
    Board board{Description(pc)};
    LanConn app;  // the control program's connection
};

std::string Shown(const std::optional<Record>& r) {
    return r ? Show(*r) : std::string("no record");
}

TEST_F(LanRun, ModeFiveRunsProjectOnlyAppAnswers) {
    app.Command(1, 5, 7);
    ASSERT_TRUE(board.WaitConsole("---- LAN WorkMode 5\n")) << board.Console();
    // The opening records; SendText sends nothing in mode 5, so no hardware-version text.
    for (const int code : {128, 128, 138, 138, 138}) {
        const auto r = app.Next();
        ASSERT_TRUE(r && r->Code == code) << Shown(r);
    }

    const Bytes par = ParamBytes(kOps, "5", 0, 64);
    const prjbuild::Project project = ProbeProject(par, prjbuild::Pattern(64, 9));
    board.WriteFile("/tmp/mmc/lan.prj", prjbuild::Build(project));

    app.Piece(1, par);
    ASSERT_TRUE(board.WaitConsole("#D:par over\n")) << board.Console();
    // The LAN board runs no head check: a project whose last buffer stops short of the end of
    // the file is selected all the same.
    Bytes broken = prjbuild::Build(project);
    broken.push_back(0);
    board.WriteFile("/tmp/mmc/broken.prj", broken);
    std::optional<Record> r;
    for (const char* name : {"broken.prj", "lan.prj"}) {
        app.Command(7, 0, 0, name);
        r = app.Next();
        ASSERT_TRUE(r && r->Code == 133 && r->Value == 360) << name << Shown(r) << board.Console();
        char names[360];
        ASSERT_TRUE(app.Read(names, sizeof names));
        EXPECT_STREQ(names, kOps);
        r = app.Next();
        ASSERT_TRUE(r && r->Code == 128 && r->Value == 11) << name << Shown(r);
    }

    // Program (index 1): the program reads buffer 0 from the project and sends nothing; the
    // control program answers for it on the LAN board in mode 5.
    app.Command(4, 1, 0);
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 2) << Shown(r) << board.Console();
    EXPECT_EQ(r->TextString(), "1");
    EXPECT_TRUE(app.Quiet(300));
    const Bytes chip = board.ReadFile("/tmp/probechip");
    ASSERT_GE(chip.size(), 16u + 64u);
    EXPECT_EQ(Bytes(chip.begin() + 16, chip.begin() + 16 + 64), project.buffers[0]);

    // AUTO ("5", Erase): one 128/2 "0", and the chip erased.
    app.Command(4, 0, 0);
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 2) << Shown(r) << board.Console();
    EXPECT_EQ(r->TextString(), "0");
    EXPECT_TRUE(app.Quiet(300));
    EXPECT_NE(board.Console().find("#D:alg exit 0 ok\n"), std::string::npos);
    const Bytes erased = board.ReadFile("/tmp/probechip");
    ASSERT_GE(erased.size(), 16u + 64u);
    EXPECT_EQ(Bytes(erased.begin() + 16, erased.begin() + 16 + 64), Bytes(64, 0xFF));
}

// The PC going away in the middle of a store: the project of that name keeps its old content,
// no part of the new one is left on the card, and the board connects again.
TEST_F(LanRun, StoreCutOffByTheLinkLeavesTheOldProjectInPlace) {
    const Bytes old = prjbuild::Pattern(3000, 4);
    app.Command(6, 0, int(old.size()), "keep.prj");
    auto r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 1) << Shown(r);
    app.Send(old.data(), old.size());
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 4) << Shown(r) << board.Console();
    ASSERT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);

    const Bytes replacement = prjbuild::Pattern(1 << 20, 5);
    app.Command(6, 0, int(replacement.size()), "keep.prj");
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 1) << Shown(r);
    app.Send(replacement.data(), replacement.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    app.Drop();
    ASSERT_TRUE(board.WaitConsole("#SE:receive data\n")) << board.Console();
    EXPECT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);
    for (const auto& entry : std::filesystem::directory_iterator(board.Host("/tmp/mmc")))
        EXPECT_EQ(entry.path().filename(), "keep.prj") << "left on the card";

    app = pc.Accept();
    ASSERT_TRUE(app) << board.Console();
    EXPECT_TRUE(board.WaitConsole("#D:ReConnect OK!\n")) << board.Console();
}

// The bytes of a refused store and of a download with nowhere to go are taken off the
// connection: otherwise they would be read as the next command records.
TEST_F(LanRun, RefusedTransfersLeaveNoDataOnTheLink) {
    app.Command(6, 0, 7, "../x.prj");
    auto r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 1) << Shown(r);
    app.Send(Bytes(7, 0x77));
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 129 && r->Value == 3) << Shown(r) << board.Console();

    std::filesystem::create_directories(board.Host("/tmp/mmc/testdownfile"));
    app.Command(34, 40, 0);
    app.Send(Bytes(40, 0x66));
    ASSERT_TRUE(board.WaitConsole("#SE:gen file\n")) << board.Console();

    const Bytes piece = prjbuild::Pattern(16, 3);
    app.Piece(4, piece);
    ASSERT_TRUE(board.WaitConsole("#Dbg:buf over\n")) << board.Console();
    EXPECT_EQ(board.ReadFile("/tmp/tmpbuf"), piece);
    EXPECT_EQ(board.Console().find("#D:unkown cmd"), std::string::npos) << board.Console();
    EXPECT_TRUE(app.Quiet(300));
}

// Mode 4: the algorithm program makes its own connection to the server for its records and
// data; the control program answers on its connection only where the run needs it.
TEST_F(LanRun, ModeFourProgramMovesItsDataOnItsOwnConnection) {
    app.Command(1, 4, 1);
    for (const int code : {128, 128, 138, 139, 138, 138}) {
        const auto r = app.Next();
        ASSERT_TRUE(r && r->Code == code) << Shown(r);
        if (code == 139) {
            EXPECT_EQ(r->TextString(), "HardVer:D");
        }
    }
    const Bytes par = ParamBytes(kOps, "5", 0, 64);
    const Bytes algo = ProbeProgram();
    app.Piece(1, par);
    app.Piece(2, algo);
    ASSERT_TRUE(board.WaitConsole("#D:algo over\n")) << board.Console();

    const Bytes data = prjbuild::Pattern(64, 11);
    uint32_t sum = 0;
    for (const uint8_t b : data) sum += b;
    char sumText[24];
    std::snprintf(sumText, sizeof sumText, "139/0/SUM %08X", sum);
    app.Command(4, 1, 0);
    {
        LanConn program = pc.Accept();
        ASSERT_TRUE(program) << board.Console();
        std::vector<std::string> seen;
        while (auto r = program.Next()) {
            if (r->Code == 145) continue;
            seen.push_back(std::to_string(r->Code) + "/" + std::to_string(r->Value) + "/" +
                           r->TextString());
            if (r->Code == 132) program.Send(data.data(), data.size());
            if (r->Code == 128) break;
        }
        EXPECT_EQ(seen,
                  (std::vector<std::string>{"130/1/1", "131/0/0", "132/64/", sumText, "128/2/1"}));
    }
    EXPECT_TRUE(app.Quiet(300)) << "the program has sent the end of its operation";
    const Bytes chip = board.ReadFile("/tmp/probechip");
    ASSERT_GE(chip.size(), 16u + 64u);
    EXPECT_EQ(Bytes(chip.begin() + 16, chip.begin() + 16 + 64), data);

    app.Command(4, 0, 0);
    {
        LanConn program = pc.Accept();
        ASSERT_TRUE(program) << board.Console();
        std::vector<int> codes;
        while (auto r = program.Next()) {
            codes.push_back(r->Code);
            if (r->Code == 128) break;
        }
        EXPECT_EQ(codes, (std::vector<int>{130, 130, 139, 128}));
    }
    const auto r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 2) << Shown(r) << board.Console();
    EXPECT_EQ(r->TextString(), "0") << "the end of the AUTO run comes from the control program";
}

// The server closing the control program's connection during a job ends the job at the next
// watch tick, as a cancel; the board then connects again.
TEST_F(LanRun, ServerClosingDuringAJobEndsItAtTheNextTick) {
    const Bytes par = ParamBytes("First", "1");
    const Bytes algo = Script("exec sleep 30");
    app.Piece(1, par);
    app.Piece(2, algo);
    ASSERT_TRUE(board.WaitConsole("#D:algo over\n")) << board.Console();
    app.Command(4, 1, 0);
    ASSERT_TRUE(board.WaitConsole("#D:Parent running\n")) << board.Console();

    const auto start = std::chrono::steady_clock::now();
    app = LanConn();  // closed by the PC
    EXPECT_TRUE(board.WaitConsole("#D:ser close\n", 3000)) << board.Console();
    EXPECT_TRUE(board.WaitConsole("#Dbg:Alg broken\n", 3000)) << board.Console();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2600));
    app = pc.Accept();
    ASSERT_TRUE(app) << board.Console();
    EXPECT_TRUE(board.WaitConsole("#D:ReConnect OK!\n")) << board.Console();
}

}  // namespace
}  // namespace e2e
